#pragma once
#include <QString>

// True when database file Arquivo can be opened in the database location of
// data-folder key Chave ("D", "DA", "DA2"...). Errors are swallowed; when
// the file is there but cannot be opened (in use by another program, not a
// database...), `motivo` gets why, in Portuguese with the engine's detail
// (left empty when the file is missing).
bool TestaConexao(const QString& Arquivo, const QString& Chave, QString* motivo = nullptr);

// The database string of this system for a configuration location (the
// result of RetornaCaminho("B"/"BA"...) followed by the file name): a local
// path is turned into a local file path (found whatever the letter case of
// its parts); a server's "server:path" is kept as it stands.
QString CaminhoConexao(const QString& Local);

// Connection parameters shared by the program's connections: user, password
// (from the environment variable ISC_PASSWORD), dialect and client library
// ("DLL" of Brix.ini, "gds32.DLL" when absent).
struct ConnectionParams;
void ParametrosConexao(ConnectionParams& p, const QString& Biblioteca);
