#pragma once
// Qt's own windows (message box buttons, file and print dialogs) speak the
// program's language: Brazilian Portuguese.
class QCoreApplication;

// Installs Qt's Brazilian Portuguese translations (qtbase_pt_BR, from Qt's
// translations folder) on the application. Returns false when they are not
// installed: Qt's windows then keep their English texts.
bool CarregaTraducoesQt(QCoreApplication& app);
