// Money, ini files and path helpers.
#include "inifile.h"
#include "money.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <sys/stat.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Parsing keeps every digit given, so toString gives the input back, while formatBr rounds to two
// decimals with dots between thousands and a comma before the cents; for example "-1234.005"
// becomes "-1.234,01", rounding the half away from zero, and "12345678901234.5678" ends in ",57".
TEST(Money, ParsesAndFormatsExactly)
{
    struct Case { const char* in; const char* str; const char* br; };
    const Case cases[] = {
        {"0.57", "0.57", "0,57"},
        {"1.15", "1.15", "1,15"},
        {"1234567.89", "1234567.89", "1.234.567,89"},
        {"12345678901234.5678", "12345678901234.5678", "12.345.678.901.234,57"},
        {"-0.5", "-0.5", "-0,50"},
        {"0", "0", "0,00"},
        {"-1234.005", "-1234.005", "-1.234,01"},
    };
    for (const auto& c : cases) {
        auto m = Money::parse(QString::fromLatin1(c.in));
        ASSERT_TRUE(m) << c.in;
        EXPECT_EQ(m->toString(), QString::fromLatin1(c.str)) << c.in;
        EXPECT_EQ(m->formatBr(), QString::fromLatin1(c.br)) << c.in;
    }
    // Refused inputs give an empty result rather than throwing: an empty text, letters, a comma
    // (which only parseBr takes), two dots, a doubled sign and a twenty-digit value.
    for (const char* bad : {"", "abc", "1,2", "1.2.3", "--1", "99999999999999999999"})
        EXPECT_FALSE(Money::parse(QString::fromLatin1(bad))) << bad;
}

// parseBr takes the comma as the decimal mark and, when a comma is present, drops the dots as
// thousands separators; a text with dots and no comma, such as "1234.5", keeps its dot as the
// decimal mark.
TEST(Money, BrazilianTyping)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {{"1234.5", "1234.5"}, {"1234,5", "1234.5"}, {"1.234,56", "1234.56"},
                          {"-0,57", "-0.57"}, {"1.234.567,8", "1234567.8"}};
    for (const auto& c : cases) {
        auto m = Money::parseBr(QString::fromLatin1(c.in));
        ASSERT_TRUE(m) << c.in;
        EXPECT_EQ(m->toString(), QString::fromLatin1(c.out)) << c.in;
    }
    EXPECT_FALSE(Money::parseBr(u"12a"));
}

// Results of division and multiplication are rounded to four decimals: 100 / 6 = 16.666… gives
// 16.6667, and a negative dividend gives the same digits with a minus sign, so the rounding is
// symmetric about zero.
TEST(Money, ArithmeticRoundsToFourDecimals)
{
    const Money hundred = *Money::parse(u"100.00");
    EXPECT_EQ((hundred / 6).toString(), QStringLiteral("16.6667"));
    EXPECT_EQ((hundred / *Money::parse(u"3")).toString(), QStringLiteral("33.3333"));
    EXPECT_EQ((*Money::parse(u"-100") / 6).toString(), QStringLiteral("-16.6667"));
    // 1.5 × 0.33333 = 0.499995, which rounds up to 0.5000 at four decimals; toString drops the
    // trailing zeros and prints "0.5".
    EXPECT_EQ((*Money::parse(u"1.5") * *Money::parse(u"0.33333")).toString(), QStringLiteral("0.5"));
    EXPECT_EQ(Money::fromScaled(57, -2).toString(), QStringLiteral("0.57"));
    // 123456 × 10^-6 = 0.123456, which is cut to four decimals on the way in and rounds to 0.1235.
    EXPECT_EQ(Money::fromScaled(123456, -6).toString(), QStringLiteral("0.1235"));
    EXPECT_THROW(hundred / 0, std::domain_error);
    // Dividing by zero and overflowing the 64-bit raw value both throw, so callers can't silently
    // get a wrapped or infinite amount.
    EXPECT_THROW(Money::fromRaw(INT64_MAX) + Money::fromRaw(1), MoneyOverflow);
}

// Section and key names match whatever their letter case, spaces around a value are trimmed ("2006
// " reads as "2006"), and a line starting with ';' holds no key, so "comment" falls back to the
// default; a missing file reads as an empty string.
TEST(IniFile, WindowsProfileRules)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Brix.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Brix]\r\nANO = 2006 \r\n; comment=1\r\nCaminho_Base_Dados=C:\\BRIX_8\\\r\n[Outro]\r\nano=1999\r\n");
    f.close();
    IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("BRIX"), QStringLiteral("ano")), QStringLiteral("2006"));
    EXPECT_EQ(ini.readString(QStringLiteral("brix"), QStringLiteral("caminho_base_dados")), QStringLiteral("C:\\BRIX_8\\"));
    EXPECT_EQ(ini.readString(QStringLiteral("BRIX"), QStringLiteral("comment"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.readString(QStringLiteral("BRIX"), QStringLiteral("DLL"), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(IniFile(dir.filePath(QStringLiteral("none.ini"))).readString(QStringLiteral("BRIX"), QStringLiteral("ano")), QString());

    // A write replaces the key in place whatever its spelling ("Ano" overwrites "ANO"), creates a
    // section it doesn't find, and leaves the key of the same name in another section alone.
    ini.writeString(QStringLiteral("BRIX"), QStringLiteral("Ano"), QStringLiteral("2007"));
    ini.writeString(QStringLiteral("PLANILHA"), QStringLiteral("TCE"), QStringLiteral("/tmp/a b.xls"));
    EXPECT_EQ(ini.readString(QStringLiteral("BRIX"), QStringLiteral("ano")), QStringLiteral("2007"));
    EXPECT_EQ(ini.readString(QStringLiteral("Outro"), QStringLiteral("ano")), QStringLiteral("1999"));
    EXPECT_EQ(ini.readString(QStringLiteral("planilha"), QStringLiteral("tce")), QStringLiteral("/tmp/a b.xls"));
    EXPECT_EQ(ini.readString(QStringLiteral("BRIX"), QStringLiteral("Caminho_Base_Dados")), QStringLiteral("C:\\BRIX_8\\"));
}

// Each value must read back exactly as written, even with surrounding spaces, tabs, quotes, a ';',
// an '=' or nothing at all, so the writer can't store any of them as bare text that a plain
// reading would trim or cut.
TEST(IniFile, ValuesReadBackExactlyOrAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("davovaz.ini"));
    IniFile ini(path);
    const QString values[] = {
        QStringLiteral(" /dados/TCE/planilha.xls"), QStringLiteral("/dados/TCE/planilha.xls  "),
        QStringLiteral("\t/a.xls"),                 QStringLiteral("\"/dados/TCE/planilha.xls\""),
        QStringLiteral("'/a.xls'"),                 QStringLiteral("\"/a.xls"),
        QStringLiteral("/a \"b\".xls"),             QStringLiteral("/home/usuário/RREO 2006; cópia.xls"),
        QStringLiteral("\""),                       QStringLiteral("/a=b.xls"),
        QString(),
    };
    for (const QString& v : values) {
        ini.writeString(QStringLiteral("PLANILHA"), QStringLiteral("TCE"), v);
        EXPECT_EQ(ini.readString(QStringLiteral("PLANILHA"), QStringLiteral("TCE")), v) << v.toStdString();
    }
    ini.writeString(QStringLiteral("PLANILHA"), QStringLiteral("TCE"), QStringLiteral("/ok.xls"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // A line feed, a carriage return or a NUL must throw before anything is written; the file is
    // compared byte for byte with the copy taken after the last good write.
    for (const QString& bad : {QStringLiteral("/a\nOutra=1.xls"), QStringLiteral("/a\r\n[X]"), QStringLiteral("/a\rb"),
                               QStringLiteral("/a") + QChar(0) + QStringLiteral("b")}) {
        try {
            ini.writeString(QStringLiteral("PLANILHA"), QStringLiteral("TCE"), bad);
            ADD_FAILURE() << "accepted a value with a line break";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("quebra de linha"))) << e.what();
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        f.close();
    }
}

// Only a regular file is read: a FIFO, a device (through a symbolic link)
// or a folder in the ini file's place is refused at once, naming it, and a
// write leaves it as it was.
TEST(IniFile, OnlyARegularFileIsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("davovaz.ini"));
    struct Case {
        const char* name;
        std::function<bool()> make;
        const char* says;
    };
    const Case cases[] = {
        {"FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0; }, "FIFO"},
        {"/dev/zero", [&] { return QFile::link(QStringLiteral("/dev/zero"), path); }, "dispositivo"},
        {"pasta", [&] { return QDir().mkdir(path); }, "pasta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        const QFileInfo before(path);
        // Both a read and a write are tried on each kind of entry, and each must throw with a
        // message naming the path and the kind of entry.
        for (int write = 0; write < 2; ++write) {
            try {
                if (write)
                    IniFile(path).writeString(QStringLiteral("PLANILHA"), QStringLiteral("TCE"), QStringLiteral("/a.xls"));
                else
                    IniFile(path).readString(QStringLiteral("BRIX"), QStringLiteral("ano"));
                ADD_FAILURE() << "read something that is not a regular file";
            } catch (const std::runtime_error& e) {
                const QString m = QString::fromUtf8(e.what());
                EXPECT_TRUE(m.contains(path)) << e.what();
                EXPECT_TRUE(m.contains(QString::fromUtf8(c.says))) << e.what();
            }
        }
        // The entry must keep its kind: a link stays a link, a folder stays a folder, and the
        // write must not have put a regular file in its place.
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_FALSE(after.isFile() && !after.isSymLink());
        // Every case creates its entry at the same path, so it is removed before the next one;
        // QFile::remove deletes the link itself, not the device it points to.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir().rmdir(path);
        else
            QFile::remove(path);
    }
}

// A name is the one entry of its folder that matches it whatever the letter
// case; two such entries are refused, naming both.
TEST(Paths, OneFilePerNameWhateverTheCase)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).absolutePath() + QLatin1Char('/');
    auto touch = [&](const char* name) {
        QFile f(folder + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // When no entry matches, the result is an empty string rather than an exception.
    EXPECT_EQ(paths::findNoCase(folder + QStringLiteral("NORVA_A_2.XML")), QString());
    touch("NORVA_A_2.xml");
    EXPECT_EQ(paths::findNoCase(folder + QStringLiteral("NORVA_A_2.XML")), folder + QStringLiteral("NORVA_A_2.xml"));
    EXPECT_EQ(paths::findNoCase(folder + QStringLiteral("norva_a_2.xml")), folder + QStringLiteral("NORVA_A_2.xml"));
    // Once two entries differ only in case, every spelling is refused, even one that matches an
    // entry exactly, so the answer never depends on which entry the folder lists first.
    touch("NORVA_A_2.XML");
    for (const char* asked : {"NORVA_A_2.XML", "NORVA_A_2.xml", "Norva_A_2.Xml"}) {
        SCOPED_TRACE(asked);
        try {
            paths::findNoCase(folder + QString::fromLatin1(asked));
            ADD_FAILURE() << "took one of two files";
        } catch (const paths::AmbiguousName& e) {
            const QString m = QString::fromUtf8(e.what());
            EXPECT_TRUE(m.contains(folder + QStringLiteral("NORVA_A_2.XML"))) << e.what();
            EXPECT_TRUE(m.contains(folder + QStringLiteral("NORVA_A_2.xml"))) << e.what();
        }
    }
}

// Each line is decoded on its own, so the line in the Windows code page doesn't stop the UTF-8
// lines from being read as UTF-8.
TEST(IniFile, ALineInAnotherEncodingSpoilsNoOther)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("davovaz.ini"));
    // A line in the Windows code page (written by another program of the
    // family) beside lines in UTF-8 (written by this one).
    const QByteArray latin1 = "Responsavel=Jos\xe9 Concei\xe7\xe3o";
    const QByteArray original = "[PLANILHA]\r\nTCE=/dados/usu\xc3\xa1rio/a.xls\r\n[OUTRA]\r\n" + latin1 +
                                "\r\nCidade=S\xc3\xa3o Jo\xc3\xa3o\r\n";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(original);
    f.close();
    IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("PLANILHA"), QStringLiteral("TCE")), QStringLiteral("/dados/usuário/a.xls"));
    EXPECT_EQ(ini.readString(QStringLiteral("OUTRA"), QStringLiteral("Responsavel")), QStringLiteral("José Conceição"));
    EXPECT_EQ(ini.readString(QStringLiteral("OUTRA"), QStringLiteral("Cidade")), QStringLiteral("São João"));

    // A write rewrites only the line of its key, in UTF-8; the line in the other encoding and the
    // CRLF line ends must come out unchanged, byte for byte.
    ini.writeString(QStringLiteral("PLANILHA"), QStringLiteral("TCE"), QStringLiteral("/dados/relatórios/b.xls"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    f.close();
    EXPECT_EQ(after, QByteArray("[PLANILHA]\r\nTCE=/dados/relat\xc3\xb3rios/b.xls\r\n[OUTRA]\r\n") + latin1 +
                         "\r\nCidade=S\xc3\xa3o Jo\xc3\xa3o\r\n");
    EXPECT_EQ(ini.readString(QStringLiteral("OUTRA"), QStringLiteral("Responsavel")), QStringLiteral("José Conceição"));
    EXPECT_EQ(ini.readString(QStringLiteral("PLANILHA"), QStringLiteral("TCE")), QStringLiteral("/dados/relatórios/b.xls"));
}

// Each part of the path is matched without regard to case and backslashes are taken as separators;
// the result is the spelling on disk with '/' separators.
TEST(Paths, FindsFilesWhateverTheLetterCase)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("ARQ2006"));
    QFile f(dir.filePath(QStringLiteral("ARQ2006/NORVA_ANEXO1_RECEITA.XML")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString asked = dir.path() + QStringLiteral("\\arq2006\\NORVA_Anexo1_Receita.xml");
    EXPECT_EQ(paths::findNoCase(asked), dir.filePath(QStringLiteral("ARQ2006/NORVA_ANEXO1_RECEITA.XML")));
    EXPECT_TRUE(paths::existsNoCase(asked));
    EXPECT_FALSE(paths::existsNoCase(dir.path() + QStringLiteral("/ARQ2006/NORVA_Anexo2.xml")));
    // toNative only turns backslashes into slashes, keeping the drive letter and the trailing
    // separator.
    EXPECT_EQ(paths::toNative(QStringLiteral("C:\\BRIX_8\\ARQ2006\\")), QStringLiteral("C:/BRIX_8/ARQ2006/"));
}
