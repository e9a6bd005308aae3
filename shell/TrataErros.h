#pragma once
#include <QString>

// True when database file Arquivo can be opened in the database location of
// data-folder key Chave ("D", "DA", "DA2"...). Errors are swallowed.
bool TestaConexao(const QString& Arquivo, const QString& Chave);
