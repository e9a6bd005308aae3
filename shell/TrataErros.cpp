#include "TrataErros.h"

#include "funcoes.h"
#include "inifile.h"
#include "paths.h"
#include "sqldb.h"

#include <QFileInfo>

#include <exception>

QString CaminhoConexao(const QString& Local)
{
    const QString servidor = IniFile(CaminhoBrixIni()).readString(QStringLiteral("BRIX"), QStringLiteral("Servidor"));
    if (!servidor.isEmpty()) return Local;   // "server:path" as the server sees it
    return paths::resolve(Local);
}

void ParametrosConexao(ConnectionParams& p, const QString& Biblioteca)
{
    p.userName = QStringLiteral("KRDBRIX8");
    // The password is configuration of the installation, never part of the
    // program: the database client's own environment variable carries it.
    p.password = qEnvironmentVariable("ISC_PASSWORD");
    p.sqlDialect = 3;
    p.clientLibrary = Biblioteca.isEmpty() ? QStringLiteral("gds32.DLL") : Biblioteca;
}

bool TestaConexao(const QString& Arquivo, const QString& Chave, QString* motivo)
{
    if (motivo) motivo->clear();
    QString banco;
    bool servidor = false;
    try {
        const QString dll = IniFile(CaminhoBrixIni()).readString(QStringLiteral("BRIX"), QStringLiteral("DLL"));
        QString chave = Chave;
        const qsizetype i = chave.indexOf(u'D');
        if (i >= 0) chave[i] = u'B';
        const QString local = RetornaCaminho(chave) + Arquivo;

        SqlConnection conexao;   // thrown away on return
        ParametrosConexao(conexao.params(), dll);
        conexao.params().database = CaminhoConexao(local);
        banco = conexao.params().database;
        servidor = !IniFile(CaminhoBrixIni()).readString(QStringLiteral("BRIX"), QStringLiteral("Servidor")).isEmpty();
        conexao.open();
        conexao.close();
        return true;
    } catch (const SqlError& e) {
        // A missing file is what the caller reports; anything else says why.
        constexpr int kErroDeArquivo = 335544344; // I/O error (the server's missing file among them)
        const bool existe = servidor ? e.kind() != kErroDeArquivo : QFileInfo(banco).isFile();
        if (motivo && existe) *motivo = QString::fromUtf8(e.what());
        return false;
    } catch (...) {
        return false;
    }
}
