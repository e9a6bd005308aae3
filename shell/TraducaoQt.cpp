/*
 * Loads Qt's Brazilian Portuguese qtbase translation into a translator owned by the application
 * and installs it; if loading fails, the translator is deleted and false returned.
 */
#include "TraducaoQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool CarregaTraducoesQt(QCoreApplication& app)
{
    auto* traducao = new QTranslator(&app);
    const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    if (!traducao->load(brasil, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traducao;
        return false;
    }
    return QCoreApplication::installTranslator(traducao);
}
