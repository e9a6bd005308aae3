// Spreadsheet automation on a headless LibreOffice Calc, the audit court
// export and the workbook version check. One office serves the whole
// executable; it is ended when the tests are done.
#include "ambiente_escritorio.h"
#include "escritorio_sem_tela.h"
#include "ExportaTCE.h"
#include "dialogs.h"
#include "inifile.h"
#include "paths.h"
#include "processos.h"
#include "spreadsheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

[[maybe_unused]] ::testing::Environment* const ambiente =
    ::testing::AddGlobalTestEnvironment(new AmbienteEscritorio);

QString soDigitos(QString s) { return s.remove(QRegularExpression(QStringLiteral("[^0-9]"))); }

class PlanilhaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        paths::setExeDir(dir.path());
        ui::setDialogs(&dlg);
    }
    void TearDown() override {
        ui::setDialogs(nullptr);
        paths::setExeDir(QString());
    }
    QString caminho(const QString& nome) const { return dir.filePath(nome); }

    // A workbook shaped like the audit court's: cover, annex 1 and annex 5
    // sheets, the annex 1 version text in A26 and the version cells of "mod 5".
    QString criaPastaTCE(const QString& nome, const QString& a51 = QStringLiteral("x"),
                         const QString& a53 = QStringLiteral("v 2.4")) {
        auto p = criaPlanilha();
        p->criaPasta({QStringLiteral("Com"), QStringLiteral("mod1 6b"), QStringLiteral("mod 5")});
        p->escreveTexto(QStringLiteral("mod1 6b"), QStringLiteral("A26"), QStringLiteral("(-) Deduções da Receita"));
        p->escreveTexto(QStringLiteral("mod 5"), QStringLiteral("A51"), a51);
        p->escreveTexto(QStringLiteral("mod 5"), QStringLiteral("A53"), a53);
        const QString c = caminho(nome);
        p->salvaCopia(c);
        return c;
    }

    QTemporaryDir dir;
    ui::ScriptedDialogs dlg;
};

// Runs first, before the shared office is started, so it costs no restart.
TEST_F(PlanilhaTest, EscritorioAusenteDaMensagemClara) {
    const ConfiguracaoPlanilha original = configuracaoPlanilha();
    encerraPlanilhas();
    ConfiguracaoPlanilha c = original;
    c.programa = dir.filePath(QStringLiteral("nao-instalado/soffice.bin"));
    defineConfiguracaoPlanilha(c);

    const QString esperado = QStringLiteral("Não foi possível iniciar a planilha eletrônica (LibreOffice Calc).");
    try {
        criaPlanilha();
        ADD_FAILURE() << "sem exceção";
    } catch (const ErroPlanilha& e) {
        EXPECT_TRUE(e.mensagem().startsWith(esperado)) << e.what();
        EXPECT_TRUE(e.mensagem().contains(c.programa)) << e.what();
    }

    // A program that is there but ends at once.
    c.programa = QStringLiteral("/bin/false");
    defineConfiguracaoPlanilha(c);
    try {
        criaPlanilha();
        ADD_FAILURE() << "sem exceção";
    } catch (const ErroPlanilha& e) {
        EXPECT_EQ(e.mensagem(), esperado + QStringLiteral(" O programa terminou com o código 1."));
    }
    c.programa = dir.filePath(QStringLiteral("nao-instalado/soffice.bin"));
    defineConfiguracaoPlanilha(c);

    // The export gets as far as opening the workbook and hands the error over.
    QFile f(caminho(QStringLiteral("tce.xls")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    tce::ExportacaoTCE e;
    e.caminho = f.fileName();
    e.clnt1 = QStringLiteral("PREFEITURA MUNICIPAL");
    EXPECT_THROW(tce::ExportaPlanilhaTCE(e), ErroPlanilha);

    // The version check reports it in its own message.
    dlg.messages.clear();
    EXPECT_EQ(tce::VerificaVersaoPlanilha(f.fileName(), 2006, QStringLiteral("PREFEITURA")), tce::ResultadoVersao::Erro);
    ASSERT_EQ(dlg.messages.size(), 2u);
    EXPECT_EQ(dlg.messages[1].caption, QStringLiteral("Operação Cancelada."));
    EXPECT_EQ(dlg.messages[1].icon, ui::Icon::Error);
    EXPECT_TRUE(dlg.messages[1].text.startsWith(
        QStringLiteral("Ocorreu um Erro ao tentar abrir a Planilha selecionada!  Faça o download da versão "
                       "atualizada no site \"www.tce.sp.gov.br\" ! Erro: ") + esperado))
        << dlg.messages[1].text.toStdString();

    defineConfiguracaoPlanilha(original);
}

// The office's libraries are in a module of their own, loaded on first use:
// a module that is missing or cannot be loaded (as without LibreOffice's
// libraries) is reported like the office itself, and the export hands it over.
TEST_F(PlanilhaTest, ModuloAusenteOuInvalidoDaMensagemClara) {
    const ConfiguracaoPlanilha original = configuracaoPlanilha();
    const QString esperado =
        QStringLiteral("Não foi possível carregar o módulo de planilha eletrônica (LibreOffice Calc).");

    QFile lixo(caminho(QStringLiteral("lixo.so")));
    ASSERT_TRUE(lixo.open(QIODevice::WriteOnly));
    lixo.write("nao e uma biblioteca");
    lixo.close();

    struct Caso {
        const char* nome;
        QString modulo;
        QString detalhe;
    };
    const Caso casos[] = {
        {"ausente", caminho(QStringLiteral("nao-instalado/norva_planilha.so")),
         QStringLiteral(" O arquivo \"%1\" não foi encontrado.").arg(caminho(QStringLiteral("nao-instalado/norva_planilha.so")))},
        {"não carrega", lixo.fileName(), QStringLiteral(" Verifique a instalação do LibreOffice. Erro: ")},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ConfiguracaoPlanilha c = original;
        c.modulo = caso.modulo;
        defineConfiguracaoPlanilha(c);
        try {
            criaPlanilha();
            ADD_FAILURE() << "sem exceção";
        } catch (const ErroPlanilha& e) {
            EXPECT_TRUE(e.mensagem().startsWith(esperado + caso.detalhe)) << e.what();
        }
        // Asked again, the same answer (nothing half-loaded is kept).
        EXPECT_THROW(criaPlanilha(), ErroPlanilha);

        QFile f(caminho(QStringLiteral("tce.xls")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        dlg.messages.clear();
        EXPECT_EQ(tce::VerificaVersaoPlanilha(f.fileName(), 2006, QStringLiteral("PREFEITURA")),
                  tce::ResultadoVersao::Erro);
        ASSERT_EQ(dlg.messages.size(), 2u);
        EXPECT_TRUE(dlg.messages[1].text.contains(QStringLiteral(" Erro: ") + esperado)) << dlg.messages[1].text.toStdString();
        encerraPlanilhas();  // harmless with nothing started
    }

    // A library that loads but is not the module.
    defineConfiguracaoPlanilha(original);
    criaPlanilha();  // the real module is loaded from the executable's folder
    const QString libm = QStringLiteral("/lib/x86_64-linux-gnu/libm.so.6");
    if (QFileInfo(libm).isFile()) {
        ConfiguracaoPlanilha c = original;
        c.modulo = libm;
        defineConfiguracaoPlanilha(c);
        try {
            criaPlanilha();
            ADD_FAILURE() << "sem exceção";
        } catch (const ErroPlanilha& e) {
            EXPECT_EQ(e.mensagem(), esperado + QStringLiteral(" O arquivo \"%1\" não é um módulo desta versão do programa.")
                                                   .arg(libm));
        }
    }
    defineConfiguracaoPlanilha(original);
    EXPECT_NO_THROW(criaPlanilha());
}

TEST_F(PlanilhaTest, EscreveGuardaCopiaERelêEmCadaFormato) {
    const Money moeda = *Money::parse(QStringLiteral("1234567.89125"));  // 1234567.8913
    for (const char* ext : {"xls", "ods", "xlsx"}) {
        SCOPED_TRACE(ext);
        const QString copia = caminho(QStringLiteral("copia.") + ext);
        {
            auto p = criaPlanilha();
            p->criaPasta({QStringLiteral("Com"), QStringLiteral("mod1 6b"), QStringLiteral("mod 5")});
            p->selecionaAba(QStringLiteral("mod1 6b"));
            p->escreveTexto(QStringLiteral("Com"), QStringLiteral("AR6"), QStringLiteral("2006"));
            p->escreveTexto(QStringLiteral("mod1 6b"), QStringLiteral("A26"), QStringLiteral("(-) Deduções € ç"));
            p->escreveTexto(QStringLiteral("mod1 6b"), QStringLiteral("B13"), QStringLiteral("00123"));
            p->escreveNumero(QStringLiteral("mod1 6b"), QStringLiteral("B14"), 42.125);
            p->escreveMoeda(QStringLiteral("mod1 6b"), QStringLiteral("D14"), moeda);
            p->escreveMoeda(QStringLiteral("mod1 6b"), QStringLiteral("D15"), -moeda);
            p->salvaCopia(copia);
            // Written twice: an existing copy is replaced.
            p->salvaCopia(copia);
        }
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp*")}, QDir::Files), QStringList());

        auto p = criaPlanilha();
        p->abre(copia);
        EXPECT_EQ(p->leTexto(QStringLiteral("Com"), QStringLiteral("AR6")), QStringLiteral("2006"));
        EXPECT_EQ(p->leTexto(QStringLiteral("mod1 6b"), QStringLiteral("A26")), QStringLiteral("(-) Deduções € ç"));
        EXPECT_EQ(p->leTexto(QStringLiteral("mod1 6b"), QStringLiteral("B13")), QStringLiteral("00123"));
        EXPECT_EQ(p->leNumero(QStringLiteral("mod1 6b"), QStringLiteral("B13")), 0.0);  // text, not a number
        EXPECT_EQ(p->leNumero(QStringLiteral("mod1 6b"), QStringLiteral("B14")), 42.125);
        EXPECT_EQ(p->leNumero(QStringLiteral("mod1 6b"), QStringLiteral("D14")), 1234567.8913);
        EXPECT_EQ(p->leNumero(QStringLiteral("mod1 6b"), QStringLiteral("D15")), -1234567.8913);
        // A cell without a format of its own shows two decimals, separators as
        // the office's locale has them; the value keeps its four.
        EXPECT_EQ(soDigitos(p->leTexto(QStringLiteral("mod1 6b"), QStringLiteral("D14"))), QStringLiteral("123456789"));
        EXPECT_TRUE(p->leTexto(QStringLiteral("mod1 6b"), QStringLiteral("D15")).startsWith(u'-'));
        EXPECT_EQ(p->leTexto(QStringLiteral("mod1 6b"), QStringLiteral("Z99")), QString());
        p->fechaPastaAtiva();
        EXPECT_THROW(p->leTexto(QStringLiteral("Com"), QStringLiteral("AR6")), ErroPlanilha);
    }
}

// Values written as a typed entry: numbers arrive as numbers in every
// format, whatever the office's language; anything else stays text, and a
// leading "=" never makes a formula.
TEST_F(PlanilhaTest, EscreveComoDigitadoLêNúmerosComoODigitado) {
    struct Caso {
        const char* celula;
        const char* texto;
        double numero;   // leNumero after reloading
        const char* lido; // leTexto after reloading (nullptr: not checked)
    };
    const Caso casos[] = {
        {"AR6", "2006", 2006, "2006"},
        {"AH6", "2", 2, "2"},
        {"AJ6", "12", 12, nullptr},
        {"B1", "00123", 123, nullptr},
        {"B2", "-7", -7, nullptr},
        {"B3", "2.5", 2.5, nullptr},
        {"B4", "(-) Deduções", 0, "(-) Deduções"},
        {"B5", "=1+1", 0, "=1+1"},
        {"B6", "", 0, ""},
    };
    for (const char* ext : {"xls", "ods", "xlsx"}) {
        SCOPED_TRACE(ext);
        const QString copia = caminho(QStringLiteral("digitado.") + ext);
        {
            auto p = criaPlanilha();
            p->criaPasta({QStringLiteral("Com")});
            for (const Caso& c : casos)
                p->escreveComoDigitado(QStringLiteral("Com"), QString::fromLatin1(c.celula), QString::fromUtf8(c.texto));
            p->salvaCopia(copia);
        }
        auto p = criaPlanilha();
        p->abre(copia);
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.celula);
            EXPECT_EQ(p->leNumero(QStringLiteral("Com"), QString::fromLatin1(c.celula)), c.numero);
            if (c.lido) EXPECT_EQ(p->leTexto(QStringLiteral("Com"), QString::fromLatin1(c.celula)), QString::fromUtf8(c.lido));
        }
        p->fechaPastaAtiva();
    }
}

TEST_F(PlanilhaTest, AbaInexistenteEEnderecoInvalidoDaoErroClaro) {
    const QString pasta = criaPastaTCE(QStringLiteral("tce.ods"));
    auto p = criaPlanilha();
    p->abre(pasta);

    const QString aba = QStringLiteral("mod 9");
    const QString msgAba = QStringLiteral("A aba \"mod 9\" não existe na planilha \"tce.ods\".");
    auto mensagem = [](auto&& f) {
        try {
            f();
        } catch (const ErroPlanilha& e) {
            return e.mensagem();
        }
        return QStringLiteral("(sem erro)");
    };
    EXPECT_EQ(mensagem([&] { p->selecionaAba(aba); }), msgAba);
    EXPECT_EQ(mensagem([&] { p->leTexto(aba, QStringLiteral("A1")); }), msgAba);
    EXPECT_EQ(mensagem([&] { p->escreveNumero(aba, QStringLiteral("A1"), 1); }), msgAba);

    for (const char* endereco : {"A1:B2", "", "1A", "ZZZZZZ1", "A0", "B 14", "A1;B2"}) {
        SCOPED_TRACE(endereco);
        const QString e = QString::fromLatin1(endereco);
        EXPECT_EQ(mensagem([&] { p->escreveTexto(QStringLiteral("Com"), e, QStringLiteral("x")); }),
                  QStringLiteral("Endereço de célula inválido: \"%1\" (aba \"Com\").").arg(e));
    }
    // The workbook is still usable after the errors.
    p->escreveTexto(QStringLiteral("Com"), QStringLiteral("AH6"), QStringLiteral("3"));
    EXPECT_EQ(p->leTexto(QStringLiteral("Com"), QStringLiteral("AH6")), QStringLiteral("3"));

    EXPECT_EQ(mensagem([&] { p->abre(caminho(QStringLiteral("nao-existe.xls"))); }),
              QStringLiteral("A planilha \"%1\" não foi encontrada.").arg(caminho(QStringLiteral("nao-existe.xls"))));
    EXPECT_EQ(mensagem([&] { p->salvaCopia(caminho(QStringLiteral("copia.pdf"))); }),
              QStringLiteral("Formato de planilha não suportado: \"%1\".").arg(caminho(QStringLiteral("copia.pdf"))));
    p->fechaPastaAtiva();
    EXPECT_EQ(mensagem([&] { p->salvaCopia(caminho(QStringLiteral("copia.ods"))); }),
              QStringLiteral("Nenhuma planilha está aberta."));
}

TEST_F(PlanilhaTest, ArquivoQueNaoEPlanilhaDaErro) {
    QFile f(caminho(QStringLiteral("lixo.xls")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x01'));
    f.close();
    auto p = criaPlanilha();
    EXPECT_THROW(p->abre(f.fileName()), ErroPlanilha);
}

// A workbook another office has open (another program, another user: its
// lock file lies next to it) is refused with a message, and the file stays as
// it was; a lock left by an office of an earlier run of this program that is
// gone is cleared and the workbook opens.
TEST_F(PlanilhaTest, PlanilhaAbertaEmOutroEscritorioNaoEDuplicada) {
    const QString host = QSysInfo::machineHostName();
    // The folder of another running program's office.
    QTemporaryDir outraExecucao(QDir::tempPath() + QStringLiteral("/norva-calc-1-XXXXXX"));
    ASSERT_TRUE(outraExecucao.isValid());
    struct Caso {
        const char* nome;
        QString bloqueio;
        bool abre;
    };
    const Caso casos[] = {
        {"outro usuário", QStringLiteral(",Outro Usuario,outra-maquina,14.12.2026 10:00,file:///home/outro/.config/libreoffice/4;"), false},
        {"outro programa nesta máquina", QStringLiteral(",Eu,%1,14.12.2026 10:00,file:///root/.config/libreoffice/4;").arg(host), false},
        {"escritório de outra execução, ainda de pé",
         QStringLiteral(",Eu,%1,14.12.2026 10:00,file://%2/perfil;").arg(host, outraExecucao.path()), false},
        {"escritório de uma execução que terminou",
         QStringLiteral(",Eu,%1,14.12.2026 10:00,file://%2/norva-calc-999999999-AbCdEf/perfil;").arg(host, QDir::tempPath()), true},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString nome = QStringLiteral("bloqueada%1.xls").arg(++n);
        const QString pasta = criaPastaTCE(nome);
        QFile arquivo(pasta);
        ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
        const QByteArray antes = arquivo.readAll();
        arquivo.close();
        QFile lock(caminho(QStringLiteral(".~lock.%1#").arg(nome)));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(c.bloqueio.toUtf8());
        lock.close();
        auto p = criaPlanilha();
        if (c.abre) {
            EXPECT_NO_THROW(p->abre(pasta));
            EXPECT_EQ(p->leTexto(QStringLiteral("mod 5"), QStringLiteral("A53")), QStringLiteral("v 2.4"));
            p->fechaPastaAtiva();
            EXPECT_FALSE(lock.exists());
            continue;
        }
        try {
            p->abre(pasta);
            ADD_FAILURE() << "sem exceção";
        } catch (const ErroPlanilha& e) {
            const QString quem = n == 1 ? QStringLiteral(" (Outro Usuario, desde 14.12.2026 10:00)") : QString();
            if (n == 1)
                EXPECT_EQ(e.mensagem().toStdString(),
                          QStringLiteral("A planilha \"%1\" está aberta em outro programa ou por outro usuário%2; nada "
                                         "foi gravado nela. Feche-a lá (ou, se ela não estiver aberta em lugar nenhum, "
                                         "apague o arquivo de bloqueio \".~lock.%3#\" da mesma pasta) e tente de novo.")
                              .arg(pasta, quem, nome)
                              .toStdString());
            else
                EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("A planilha \"%1\" está aberta em outro programa").arg(pasta)))
                    << e.what();
        }
        // Neither written nor loaded a second time, and the other office's lock stays.
        EXPECT_TRUE(lock.exists());
        ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
        EXPECT_EQ(arquivo.readAll(), antes);
        arquivo.close();
        EXPECT_THROW(p->leTexto(QStringLiteral("Com"), QStringLiteral("AR6")), ErroPlanilha);
    }
}

// Money keeps the number format the workbook gives the cell; a cell in the
// general format gets two decimals. The value keeps its four decimals.
TEST_F(PlanilhaTest, MoedaMantemOFormatoDaPasta) {
    // The audit court's sheet with formats of its own in A1 (one decimal)
    // and B1 (no decimals), none in C1; made from a flat document.
    QFile fods(caminho(QStringLiteral("formatos.fods")));
    ASSERT_TRUE(fods.open(QIODevice::WriteOnly));
    fods.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <number:number-style style:name="N1"><number:number number:decimal-places="1" number:min-decimal-places="1" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
 <number:number-style style:name="N2"><number:number number:decimal-places="0" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
 <style:style style:name="ce1" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N1"/>
 <style:style style:name="ce2" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N2"/>
</office:automatic-styles>
<office:body><office:spreadsheet>
 <table:table table:name="mod 4"><table:table-row>
  <table:table-cell table:style-name="ce1"/><table:table-cell table:style-name="ce2"/><table:table-cell/>
 </table:table-row></table:table>
</office:spreadsheet></office:body></office:document>
)");
    fods.close();
    const QString aba = QStringLiteral("mod 4");
    QString comFormatos, semFormatos;
    {
        auto p = criaPlanilha();
        p->abre(fods.fileName());
        comFormatos = caminho(QStringLiteral("com-formatos.xls"));
        p->salvaCopia(comFormatos);
        p->criaPasta({aba});
        semFormatos = caminho(QStringLiteral("sem-formatos.xls"));
        p->salvaCopia(semFormatos);
    }
    const Money valor = *Money::parse(QStringLiteral("1234567.8913"));
    struct Caso {
        const char* nome;
        QString pasta;
        const char* a1;
        const char* b1;
    };
    const Caso casos[] = {
        {"com formatos próprios", comFormatos, "12345679", "1234568"},
        {"sem formatos", semFormatos, "123456789", "123456789"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString copia = caminho(QStringLiteral("escrita.xls"));
        {
            auto p = criaPlanilha();
            p->abre(c.pasta);
            for (const char* cel : {"A1", "B1", "C1"})
                p->escreveMoeda(aba, QString::fromLatin1(cel), valor);
            p->salvaCopia(copia);
        }
        auto p = criaPlanilha();
        p->abre(copia);
        EXPECT_EQ(soDigitos(p->leTexto(aba, QStringLiteral("A1"))), QString::fromLatin1(c.a1));
        EXPECT_EQ(soDigitos(p->leTexto(aba, QStringLiteral("B1"))), QString::fromLatin1(c.b1));
        EXPECT_EQ(soDigitos(p->leTexto(aba, QStringLiteral("C1"))), QStringLiteral("123456789"));
        for (const char* cel : {"A1", "B1", "C1"})
            EXPECT_EQ(p->leNumero(aba, QString::fromLatin1(cel)), 1234567.8913) << cel;
        p->fechaPastaAtiva();
    }
}

TEST_F(PlanilhaTest, VerificaVersaoPlanilha) {
    const QString aberta = QStringLiteral("A planilha será aberta para verificação da versão!");
    const QString ok = QStringLiteral("Versão da Planilha compativel para exportação dos dados. Calcule os anexos!");
    const QString errada = QStringLiteral("A Planilha selecionada não está na versão Correta! Faça o download da "
                                          "versão atualizada no site \"www.tce.sp.gov.br\" !");
    struct Caso {
        int ano;
        const char* a51;
        const char* a53;
        tce::ResultadoVersao esperado;
    };
    const Caso casos[] = {
        {2006, "x", "v 2.4", tce::ResultadoVersao::Compativel},
        {2006, "x", "Versão 2006", tce::ResultadoVersao::Compativel},
        {2006, "v 1.0", "2.4", tce::ResultadoVersao::Incompativel},  // only A53 counts after 2005
        {2006, "v", "", tce::ResultadoVersao::Incompativel},
        {2005, "V 1.0", "x", tce::ResultadoVersao::Compativel},
        {2005, "x", "v 2.4", tce::ResultadoVersao::Incompativel},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.ano) + " " + c.a51 + " / " + c.a53);
        const QString pasta = criaPastaTCE(QStringLiteral("v%1.xls").arg(++n), QString::fromUtf8(c.a51),
                                           QString::fromUtf8(c.a53));
        dlg.messages.clear();
        EXPECT_EQ(tce::VerificaVersaoPlanilha(pasta, c.ano, QStringLiteral("PREFEITURA MUNICIPAL")), c.esperado);
        ASSERT_EQ(dlg.messages.size(), 2u);
        EXPECT_EQ(dlg.messages[0].text, aberta);
        if (c.esperado == tce::ResultadoVersao::Compativel) {
            EXPECT_EQ(dlg.messages[1].text, ok);
            EXPECT_EQ(dlg.messages[1].caption, QString());
        } else {
            EXPECT_EQ(dlg.messages[1].text, errada);
            EXPECT_EQ(dlg.messages[1].caption, QStringLiteral("Operação Cancelada."));
            EXPECT_EQ(dlg.messages[1].icon, ui::Icon::Error);
        }
    }

    // Nothing happens for an empty path, a chamber (upper-cased CAM or CÂM)
    // or a path without a file; "Câmara" upper-cases to "CâM" and is checked.
    const QString pasta = caminho(QStringLiteral("v1.xls"));
    dlg.messages.clear();
    EXPECT_EQ(tce::VerificaVersaoPlanilha(QString(), 2006, QStringLiteral("PREFEITURA")), tce::ResultadoVersao::NaoVerificada);
    EXPECT_EQ(tce::VerificaVersaoPlanilha(pasta, 2006, QStringLiteral("CÂMARA MUNICIPAL")), tce::ResultadoVersao::NaoVerificada);
    EXPECT_EQ(tce::VerificaVersaoPlanilha(pasta, 2006, QStringLiteral("camara municipal")), tce::ResultadoVersao::NaoVerificada);
    EXPECT_EQ(tce::VerificaVersaoPlanilha(caminho(QStringLiteral("sumiu.xls")), 2006, QStringLiteral("PREFEITURA")),
              tce::ResultadoVersao::NaoVerificada);
    EXPECT_TRUE(dlg.messages.empty());
    EXPECT_EQ(tce::VerificaVersaoPlanilha(pasta, 2006, QStringLiteral("Câmara Municipal")), tce::ResultadoVersao::Compativel);
}

// The version check of a workbook the office has open (the user's, with
// exported cells not yet saved) reads it there and leaves it open as it is.
TEST_F(PlanilhaTest, VerificaVersaoDePastaAbertaNaoAFecha) {
    const QString pasta = criaPastaTCE(QStringLiteral("aberta.xls"));
    auto usuario = criaPlanilha();
    usuario->abre(pasta);
    usuario->escreveTexto(QStringLiteral("Com"), QStringLiteral("AR6"), QStringLiteral("2006"));
    EXPECT_EQ(tce::VerificaVersaoPlanilha(pasta, 2006, QStringLiteral("PREFEITURA")), tce::ResultadoVersao::Compativel);
    EXPECT_EQ(usuario->leTexto(QStringLiteral("Com"), QStringLiteral("AR6")), QStringLiteral("2006"));
    EXPECT_EQ(usuario->leTexto(QStringLiteral("mod 5"), QStringLiteral("A53")), QStringLiteral("v 2.4"));
}

TEST_F(PlanilhaTest, VerificaVersaoComErroEComSiteConfigurado) {
    IniFile(caminho(QStringLiteral("davovaz.ini")))
        .writeString(QStringLiteral("PLANILHA"), QStringLiteral("SITE"), QStringLiteral("www.exemplo.gov.br"));
    // A workbook without the sheet "mod 5".
    auto p = criaPlanilha();
    p->criaPasta({QStringLiteral("Com")});
    const QString pasta = caminho(QStringLiteral("sem-mod5.xls"));
    p->salvaCopia(pasta);

    EXPECT_EQ(tce::VerificaVersaoPlanilha(pasta, 2006, QStringLiteral("PREFEITURA")), tce::ResultadoVersao::Erro);
    ASSERT_EQ(dlg.messages.size(), 2u);
    EXPECT_EQ(dlg.messages[1].caption, QStringLiteral("Operação Cancelada."));
    EXPECT_EQ(dlg.messages[1].icon, ui::Icon::Error);
    EXPECT_EQ(dlg.messages[1].text,
              QStringLiteral("Ocorreu um Erro ao tentar abrir a Planilha selecionada!  Faça o download da versão "
                             "atualizada no site \"www.exemplo.gov.br\" ! Erro: A aba \"mod 5\" não existe na "
                             "planilha \"sem-mod5.xls\"."));

    // A wrong version names the configured site too.
    dlg.messages.clear();
    EXPECT_EQ(tce::VerificaVersaoPlanilha(criaPastaTCE(QStringLiteral("velha.xls"), QStringLiteral("x"), QStringLiteral("1.0")),
                                          2006, QStringLiteral("PREFEITURA")),
              tce::ResultadoVersao::Incompativel);
    ASSERT_EQ(dlg.messages.size(), 2u);
    EXPECT_TRUE(dlg.messages[1].text.endsWith(QStringLiteral("no site \"www.exemplo.gov.br\" !")));
}

TEST(ExportaTCE, TestesDeCamara) {
    using T = tce::TesteCamara;
    struct Caso {
        T teste;
        const char* nome;
        bool pula;
    };
    const Caso casos[] = {
        {T::MaiusculasCamComAcento, "CÂMARA MUNICIPAL", true},
        {T::MaiusculasCamComAcento, "Camara Municipal", true},
        {T::MaiusculasCamComAcento, "Câmara Municipal", false},  // "CâM"
        {T::MaiusculasCam, "camara", true},
        {T::MaiusculasCam, "CÂMARA", false},
        {T::MinusculasCamComAcento, "Câmara Municipal", true},
        {T::MinusculasCamComAcento, "CAMARA", true},
        {T::MinusculasCamComAcento, "CÂMARA MUNICIPAL", false},  // "cÂm"
        {T::Nenhum, "CAMARA", false},
        {T::MaiusculasCam, "CA", false},
        {T::MaiusculasCam, "PREFEITURA", false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(tce::pulaPorCamara(c.teste, QString::fromUtf8(c.nome)), c.pula) << c.nome;
}

TEST(ExportaTCE, CapaDoBimestre) {
    const tce::CapaTCE c = tce::capaBimestre(QStringLiteral("2006/01"), QStringLiteral("3 - Maio - Junho"));
    EXPECT_EQ(c.ar6, QStringLiteral("2006"));
    EXPECT_EQ(c.ah6, QStringLiteral("3"));
    EXPECT_EQ(c.aj6, QStringLiteral("6"));
    EXPECT_EQ(tce::capaBimestre(QStringLiteral("2010"), QStringLiteral("6 - Novembro - Dezembro")).aj6, QStringLiteral("12"));
    EXPECT_THROW(tce::capaBimestre(QStringLiteral("2010"), QString()), ErroPlanilha);
}

TEST_F(PlanilhaTest, ExportaSoQuandoAsCondicoesValemEARespostaESim) {
    const QString pergunta = QStringLiteral("Deseja Exportar os Dados para a Planilha do TCE ?");
    int escritas = 0, iniciadas = 0;
    // The office is never started unless the workbook is to be written.
    defineFabricaPlanilha([&] { ++iniciadas; return std::unique_ptr<Planilha>(); });
    tce::ExportacaoTCE e;
    e.caminho = caminho(QStringLiteral("qualquer.xls"));
    e.clnt1 = QStringLiteral("PREFEITURA MUNICIPAL");
    e.escreveCelulas = [&](Planilha&) { ++escritas; };
    e.procurar = [&] { ++escritas; };

    struct Caso {
        const char* nome;
        std::function<void(tce::ExportacaoTCE&)> muda;
        bool pergunta;
    };
    const Caso casos[] = {
        {"caminho vazio", [](tce::ExportacaoTCE& x) { x.caminho.clear(); }, false},
        {"câmara", [](tce::ExportacaoTCE& x) { x.clnt1 = QStringLiteral("CAMARA MUNICIPAL"); }, false},
        {"fora do período", [](tce::ExportacaoTCE& x) { x.condicao = false; }, false},
        {"resposta não", [](tce::ExportacaoTCE&) {}, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        tce::ExportacaoTCE x = e;
        c.muda(x);
        dlg.messages.clear();
        dlg.answers = {ui::No};
        EXPECT_EQ(tce::ExportaPlanilhaTCE(x), tce::ResultadoExportacao::Pulada);
        if (c.pergunta) {
            ASSERT_EQ(dlg.messages.size(), 1u);
            EXPECT_EQ(dlg.messages[0].text, pergunta);
            EXPECT_EQ(dlg.messages[0].caption, QStringLiteral("Atenção"));
            EXPECT_EQ(dlg.messages[0].icon, ui::Icon::Question);
            EXPECT_EQ(dlg.messages[0].buttons, ui::Yes | ui::No);
        } else {
            EXPECT_TRUE(dlg.messages.empty());
        }
    }
    defineFabricaPlanilha(nullptr);
    EXPECT_EQ(escritas, 0);
    EXPECT_EQ(iniciadas, 0);
}

TEST_F(PlanilhaTest, CaminhoInexistenteReageComoOMembroPede) {
    using R = tce::ReacaoCaminho;
    int iniciadas = 0;
    defineFabricaPlanilha([&] { ++iniciadas; return std::unique_ptr<Planilha>(); });
    for (R reacao : {R::Silenciosa, R::Mensagem, R::MensagemEProcura}) {
        SCOPED_TRACE(static_cast<int>(reacao));
        int procuras = 0, escritas = 0;
        tce::ExportacaoTCE e;
        e.caminho = caminho(QStringLiteral("apagada.xls"));
        e.clnt1 = QStringLiteral("PREFEITURA");
        e.reacaoCaminho = reacao;
        e.procurar = [&] { ++procuras; };
        e.escreveCelulas = [&](Planilha&) { ++escritas; };
        dlg.messages.clear();
        dlg.answers = {ui::Yes};
        EXPECT_EQ(tce::ExportaPlanilhaTCE(e), tce::ResultadoExportacao::CaminhoInexistente);
        EXPECT_EQ(escritas, 0);
        EXPECT_EQ(procuras, reacao == R::MensagemEProcura ? 1 : 0);
        if (reacao == R::Silenciosa) {
            EXPECT_EQ(dlg.messages.size(), 1u);  // the question only
        } else {
            ASSERT_EQ(dlg.messages.size(), 2u);
            EXPECT_EQ(dlg.messages[1].text, QStringLiteral("O Caminho da Planilha informado não existe !"));
            EXPECT_EQ(dlg.messages[1].caption, QStringLiteral("Atenção"));
            EXPECT_EQ(dlg.messages[1].icon, ui::Icon::Error);
        }
    }
    defineFabricaPlanilha(nullptr);
    EXPECT_EQ(iniciadas, 0);
}

TEST_F(PlanilhaTest, ExportaCapaECelulasDoMembro) {
    const QString pasta = criaPastaTCE(QStringLiteral("tce.xls"));
    const QString resultado = caminho(QStringLiteral("resultado.xls"));

    tce::ExportacaoTCE e;
    e.caminho = pasta;
    e.clnt1 = QStringLiteral("Câmara Municipal");  // annex 1's test lets it through
    e.testeCamara = tce::TesteCamara::MaiusculasCamComAcento;
    e.capa = tce::capaBimestre(QStringLiteral("2006"), QStringLiteral("3 - Maio - Junho"));
    e.mostraAntes = false;
    QString a26;
    e.escreveCelulas = [&](Planilha& p) {
        a26 = p.leTexto(QStringLiteral("mod1 6b"), QStringLiteral("A26"));
        p.mostra();
        p.selecionaAba(QStringLiteral("mod1 6b"));
        p.escreveNumero(QStringLiteral("mod1 6b"), QStringLiteral("B14"), 1500.25);
        p.escreveMoeda(QStringLiteral("mod1 6b"), QStringLiteral("H14"), *Money::parse(QStringLiteral("16.6667")));
        p.salvaCopia(resultado);  // only so that the test can look at it
    };
    dlg.answers = {ui::Yes};
    EXPECT_EQ(tce::ExportaPlanilhaTCE(e), tce::ResultadoExportacao::Exportada);
    EXPECT_EQ(a26.left(3), QStringLiteral("(-)"));

    auto p = criaPlanilha();
    p->abre(resultado);
    EXPECT_EQ(p->leTexto(QStringLiteral("Com"), QStringLiteral("AR6")), QStringLiteral("2006"));
    EXPECT_EQ(p->leTexto(QStringLiteral("Com"), QStringLiteral("AH6")), QStringLiteral("3"));
    EXPECT_EQ(p->leTexto(QStringLiteral("Com"), QStringLiteral("AJ6")), QStringLiteral("6"));
    EXPECT_EQ(p->leNumero(QStringLiteral("Com"), QStringLiteral("AH6")), 3.0);  // written as typed: a number
    EXPECT_EQ(p->leNumero(QStringLiteral("mod1 6b"), QStringLiteral("B14")), 1500.25);
    EXPECT_EQ(p->leNumero(QStringLiteral("mod1 6b"), QStringLiteral("H14")), 16.6667);

    // The audit court's file itself is never saved.
    p->abre(pasta);
    EXPECT_EQ(p->leTexto(QStringLiteral("Com"), QStringLiteral("AR6")), QString());

    // Without a cover, the cover sheet is not touched; errors of the member's
    // cells reach the caller.
    tce::ExportacaoTCE semCapa = e;
    semCapa.capa.reset();
    semCapa.escreveCelulas = [&](Planilha& pl) {
        EXPECT_EQ(pl.leTexto(QStringLiteral("Com"), QStringLiteral("AR6")), QString());
        pl.escreveNumero(QStringLiteral("mod 6"), QStringLiteral("B10"), 1);
    };
    dlg.answers = {ui::Yes};
    EXPECT_THROW(tce::ExportaPlanilhaTCE(semCapa), ErroPlanilha);
}

// A run of the program with the spreadsheet in normal use, as a separate
// process of this executable started by CadaProgramaTemSeuEscritorio: it
// shows the workbook NORVA_TESTE_PASTA in its office, writes a cell into it when NORVA_TESTE_MODO is "altera", reports
// the offices it started and its folders in NORVA_TESTE_SAIDA, waits for
// NORVA_TESTE_FIM to appear and ends as the program ends (the test
// environment's encerraPlanilhas()).
TEST(ProgramaComPlanilha, DISABLED_Programa) {
    const QString saida = qEnvironmentVariable("NORVA_TESTE_SAIDA");
    if (saida.isEmpty()) GTEST_SKIP() << "run by CadaProgramaTemSeuEscritorio";
    ConfiguracaoPlanilha c = configuracaoPlanilha();
    c.oculta = false;
    defineConfiguracaoPlanilha(c);
    {
        auto p = criaPlanilha();
        p->mostra();
        p->abre(qEnvironmentVariable("NORVA_TESTE_PASTA"));
        if (qEnvironmentVariable("NORVA_TESTE_MODO") == QLatin1String("altera"))
            p->escreveNumero(QStringLiteral("Com"), QStringLiteral("AR6"), 2006);
    }
    QStringList linhas;
    for (int pid : escritoriosFilhos(::getpid())) linhas << QString::number(pid);
    linhas = {linhas.join(u' ')};
    for (const QString& nome : QDir(QDir::tempPath()).entryList({QStringLiteral("norva-calc-%1-*").arg(::getpid())}, QDir::Dirs))
        linhas << QDir(QDir::tempPath()).filePath(nome);
    QFile f(saida + QStringLiteral(".tmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(linhas.join(u'\n').toUtf8());
    f.close();
    ASSERT_TRUE(f.rename(saida));
    const QString fim = qEnvironmentVariable("NORVA_TESTE_FIM");
    for (int i = 0; i < 1200 && !QFileInfo::exists(fim); ++i) QThread::msleep(50);
}

// Two programs of one user at the same time, in normal use: each has an
// office of its own. When a program
// ends, nothing of it stays running, except an office that shows a workbook
// the user has not saved: that one stays, and a later run clears its folder
// once it has ended.
TEST_F(PlanilhaTest, CadaProgramaTemSeuEscritorio) {
    // The office as in normal use, but without a display.
    const QString semTela = criaEscritorioSemTela(dir.path());
    ASSERT_FALSE(semTela.isEmpty());
    // The programs' temporary folders where only this test looks.
    const QString temporaria = caminho(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporaria));
    ASSERT_TRUE(QDir().mkpath(caminho(QStringLiteral("home"))));

    struct Programa {
        const char* modo;
        QString pasta, saida;
        std::unique_ptr<QProcess> processo;
        int escritorio = -1;
        QString pastaTemporaria;
    };
    Programa programas[] = {{"altera", criaPastaTCE(QStringLiteral("a.xls")), caminho(QStringLiteral("a.txt")), {}},
                            {"abre", criaPastaTCE(QStringLiteral("b.xls")), caminho(QStringLiteral("b.txt")), {}}};
    const QString fim = caminho(QStringLiteral("fim"));
    const QString esteExecutavel = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    for (Programa& p : programas) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("NORVA_SOFFICE"), semTela);
        env.insert(QStringLiteral("TMPDIR"), temporaria);
        env.insert(QStringLiteral("HOME"), caminho(QStringLiteral("home")));
        env.insert(QStringLiteral("NORVA_TESTE_MODO"), QString::fromLatin1(p.modo));
        env.insert(QStringLiteral("NORVA_TESTE_PASTA"), p.pasta);
        env.insert(QStringLiteral("NORVA_TESTE_SAIDA"), p.saida);
        env.insert(QStringLiteral("NORVA_TESTE_FIM"), fim);
        p.processo = std::make_unique<QProcess>();
        p.processo->setProcessEnvironment(env);
        p.processo->setProcessChannelMode(QProcess::MergedChannels);
        p.processo->start(esteExecutavel,
                          {QStringLiteral("--gtest_filter=ProgramaComPlanilha.DISABLED_Programa"),
                           QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(p.processo->waitForStarted(10000));
    }
    for (Programa& p : programas) {
        SCOPED_TRACE(p.modo);
        for (int i = 0; i < 1200 && !QFileInfo::exists(p.saida) && p.processo->state() == QProcess::Running; ++i)
            p.processo->waitForFinished(50);
        QFile f(p.saida);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << p.processo->readAll().toStdString();
        const QStringList linhas = QString::fromUtf8(f.readAll()).split(u'\n');
        const QStringList escritorios = linhas[0].split(u' ', Qt::SkipEmptyParts);
        // One office, started by this program itself, on a folder of its own.
        ASSERT_EQ(escritorios.size(), 1) << linhas[0].toStdString();
        ASSERT_EQ(linhas.size(), 2) << linhas.join(u'|').toStdString();
        p.escritorio = escritorios[0].toInt();
        p.pastaTemporaria = linhas[1];
    }
    EXPECT_NE(programas[0].escritorio, programas[1].escritorio);
    EXPECT_NE(programas[0].pastaTemporaria, programas[1].pastaTemporaria);

    // The programs end.
    QFile(fim).open(QIODevice::WriteOnly);
    for (Programa& p : programas) {
        SCOPED_TRACE(p.modo);
        ASSERT_TRUE(p.processo->waitForFinished(60000));
        EXPECT_EQ(p.processo->exitCode(), 0) << p.processo->readAll().toStdString();
    }
    // Nothing runs this executable but this test.
    EXPECT_EQ(processosDoPrograma(esteExecutavel), QList<int>{int(::getpid())});
    // The office that showed only a saved workbook has ended, its folder gone.
    for (int i = 0; i < 100 && processoVivo(programas[1].escritorio); ++i) QThread::msleep(50);
    EXPECT_FALSE(processoVivo(programas[1].escritorio));
    EXPECT_FALSE(QDir(programas[1].pastaTemporaria).exists());
    // The one showing the unsaved workbook stays, for the user.
    EXPECT_TRUE(processoVivo(programas[0].escritorio));
    EXPECT_TRUE(QDir(programas[0].pastaTemporaria).exists());

    // The user closes it: its folder goes with it, no program running.
    ::kill(programas[0].escritorio, SIGTERM);
    for (int i = 0; i < 200 && processoVivo(programas[0].escritorio); ++i) QThread::msleep(50);
    if (processoVivo(programas[0].escritorio)) ::kill(programas[0].escritorio, SIGKILL);
    for (int i = 0; i < 100 && processoVivo(programas[0].escritorio); ++i) QThread::msleep(50);
    for (int i = 0; i < 100 && QDir(programas[0].pastaTemporaria).exists(); ++i) QThread::msleep(50);
    EXPECT_FALSE(QDir(programas[0].pastaTemporaria).exists());
    // What an office ended outright leaves is also cleared by the next
    // office started.
    encerraPlanilhas();
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporaria));
    EXPECT_NO_THROW(criaPlanilha());
    encerraPlanilhas();
    if (tmpdir.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", tmpdir);
    EXPECT_FALSE(QDir(programas[0].pastaTemporaria).exists())
        << QDir(programas[0].pastaTemporaria).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).join(u' ').toStdString();
}

// Last: the office and its temporary folder go away; later tests would start
// a new one.
TEST_F(PlanilhaTest, EncerrarRemoveAPastaTemporaria) {
    encerraPlanilhas();
    const QString homeOriginal = qEnvironmentVariable("HOME");
    criaPlanilha();
    const QString home = qEnvironmentVariable("HOME");
    ASSERT_TRUE(QFileInfo(home).fileName().startsWith(QStringLiteral("norva-calc-%1-").arg(QCoreApplication::applicationPid())))
        << home.toStdString();
    ASSERT_TRUE(QDir(home).exists());
    // The office speaks the program's language: its Brazilian Portuguese
    // resources are installed, and it chose them (it records its choice).
    EXPECT_TRUE(QDir(QFileInfo(configuracaoPlanilha().programa).absolutePath() + QStringLiteral("/resource/pt_BR")).exists());
    QFile registro(home + QStringLiteral("/perfil/user/registrymodifications.xcu"));
    ASSERT_TRUE(registro.open(QIODevice::ReadOnly));
    const QByteArray conteudo = registro.readAll();
    EXPECT_TRUE(conteudo.contains("<prop oor:name=\"ooLocale\" oor:op=\"fuse\"><value>pt-BR</value>")) << conteudo.toStdString();
    encerraPlanilhas();
    EXPECT_FALSE(QDir(home).exists());
    EXPECT_EQ(qEnvironmentVariable("HOME"), homeOriginal);
    encerraPlanilhas();  // harmless twice
}

} // namespace
