// The system's and the engine's English texts reach the user with what
// happened said in Portuguese in front and the original text after it: on
// real files in a real folder and on the embedded engine.
#include "dataset.h"
#include "sqldb.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs f and returns the text of the std::exception it throws, or the marker "(sem erro)" when f
// returns normally, so a case that fails to throw shows that marker in the failure message instead
// of an empty string.
QString erroDe(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(sem erro)");
}

TEST(TextosDeErro, GravacaoDeArquivoDizOQueHouveEmPortugues)
{
    // A plain file named "arquivo" makes "arquivo/x.xml" pass through a path part that is not a
    // folder, and a folder named "pasta.xml" makes the second target itself a folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile arquivo(dir.filePath(QStringLiteral("arquivo")));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pasta.xml")));

    // One posted row gives saveToFile something to write, so the failure comes from the path and
    // not from an empty set.
    ClientDataSet ds(QStringLiteral("cds"));
    ds.addFieldDef(QStringLiteral("ID"), FieldType::String, 5);
    ds.createDataSet();
    ds.append();
    ds.fieldByName(QStringLiteral("ID")).setAsString(QStringLiteral("00001"));
    ds.post();

    struct Caso {
        QString destino;
        const char* portugues;
        const char* original;
    };
    const Caso casos[] = {
        {dir.filePath(QStringLiteral("arquivo/x.xml")), "uma parte do caminho não é uma pasta", "(Not a directory)"},
        {dir.filePath(QStringLiteral("pasta.xml")), "o caminho é uma pasta, não um arquivo", "(Is a directory)"},
    };
    // Each message must hold three parts in order: the Portuguese lead, the Portuguese reason, and
    // the system's English text in parentheses at the very end.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.destino.toStdString());
        const QString m = erroDe([&] { ds.saveToFile(c.destino); });
        EXPECT_TRUE(m.startsWith(QStringLiteral("Não foi possível gravar o arquivo"))) << m.toStdString();
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.portugues))) << m.toStdString();
        EXPECT_TRUE(m.endsWith(QString::fromUtf8(c.original))) << m.toStdString();
    }
}

TEST(TextosDeErro, ErrosDoBancoDizemOQueHouveEmPortugues)
{
    const TestEnv& env = sharedTestEnv();
    {
        SqlConnection c;
        // No such file exists in the data folder, so opening fails on file access, and the
        // engine's English I/O text must follow on its own "Detalhe:" line.
        c.params().database = env.dataDir + QStringLiteral("NAO_EXISTE.FDB");
        c.params().userName = QStringLiteral("KRDBRIX8");
        const QString m = erroDe([&] { c.open(); });
        EXPECT_TRUE(m.startsWith(QStringLiteral("Erro de acesso ao arquivo do banco de dados"))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("\nDetalhe: I/O error"))) << m.toStdString();
    }
    SqlConnection c;
    c.params().database = env.database();
    c.params().userName = QStringLiteral("KRDBRIX8");
    c.open();
    const QString m = erroDe([&] { c.selectValue(QStringLiteral("SELEC 1 FROM RDB$DATABASE")); });
    EXPECT_TRUE(m.startsWith(QStringLiteral("Erro no comando SQL.\nDetalhe: Dynamic SQL Error"))) << m.toStdString();
    // The same bad statement is run again and caught as SqlError to read its code and flag; a
    // syntax error must not be taken as a lost connection.
    try {
        c.selectValue(QStringLiteral("SELEC 1 FROM RDB$DATABASE"));
    } catch (const SqlError& e) {
        EXPECT_EQ(e.code(), 335544569);   // the engine's first code, as before
        EXPECT_FALSE(e.lostConnection());
    }
}

} // namespace
