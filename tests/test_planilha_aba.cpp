// The sheet an export selects is the one its workbook shows to the user,
// whatever sheet the audit court's file was saved on, with the office as in
// normal use (windows shown; here without a display).
#include "ExportaTCE.h"
#include "dialogs.h"
#include "escritorio_sem_tela.h"
#include "pasta_lida.h"
#include "paths.h"
#include "spreadsheet.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kCom = QStringLiteral("Com");
const QString kMod4 = QStringLiteral("mod 4");
const QString kMod1 = QStringLiteral("mod1 6b");
const QString kMod5 = QStringLiteral("mod 5");

class AbaMostradaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        paths::setExeDir(dir.path());
        ui::setDialogs(&dlg);
        original = configuracaoPlanilha();
        const QString semTela = criaEscritorioSemTela(dir.path());
        ASSERT_FALSE(semTela.isEmpty());
        home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(dir.path()));
        encerraPlanilhas();
        ConfiguracaoPlanilha c = original;
        c.oculta = false;
        c.programa = semTela;
        defineConfiguracaoPlanilha(c);
    }
    void TearDown() override
    {
        encerraPlanilhas();
        defineConfiguracaoPlanilha(original);
        if (home.isNull()) qunsetenv("HOME"); else qputenv("HOME", home);
        ui::setDialogs(nullptr);
        paths::setExeDir(QString());
    }

    // The audit court's workbook saved, from the office's window, on `aba`.
    QString pastaSalvaEm(const QString& aba)
    {
        auto p = criaPlanilha();
        p->mostra();
        p->criaPasta({kCom, kMod4, kMod1, kMod5});
        p->escreveTexto(kMod1, QStringLiteral("A26"), QStringLiteral("(-) Deduções da Receita"));
        p->escreveTexto(kMod5, QStringLiteral("A53"), QStringLiteral("v 2.4"));
        p->selecionaAba(aba);
        const QString caminho = dir.filePath(QStringLiteral("tce-%1.xls").arg(aba));
        p->salvaCopia(caminho);
        p->fechaPastaAtiva();
        return caminho;
    }

    // The sheet the shown workbook's window has turned to, once the office
    // has had the time to give the window the focus.
    QString abaMostrada(Planilha& p)
    {
        QThread::msleep(1000);
        const QString fods = dir.filePath(QStringLiteral("mostrada.fods"));
        p.salvaCopia(fods);
        return abaAtivaFods(fods);
    }

    QTemporaryDir dir;
    ui::ScriptedDialogs dlg;
    ConfiguracaoPlanilha original;
    QByteArray home;
};

// The chooser's version check, then annex 1's export as it runs: opened
// hidden, the cover filled, its sheet selected and read, the workbook shown,
// its cells written. Repeated: the office gives the shown window the focus
// at a moment of its own, before or after the export's last call.
TEST_F(AbaMostradaTest, ExportacaoMostraAAbaQueEscreveuQualquerQueSejaAAbaSalva)
{
    for (const QString& salva : {kMod4, kCom}) {
        SCOPED_TRACE(salva.toStdString());
        const QString pasta = pastaSalvaEm(salva);
        {
            // Opened without a selection, the workbook shows the sheet it was
            // saved on.
            auto p = criaPlanilha();
            p->mostra();
            p->abre(pasta);
            EXPECT_EQ(abaMostrada(*p).toStdString(), salva.toStdString());
            p->fechaPastaAtiva();
        }
        for (int vez = 0; vez < 3; ++vez) {
            SCOPED_TRACE(vez);
            EXPECT_EQ(tce::VerificaVersaoPlanilha(pasta, 2006, QStringLiteral("PREFEITURA")),
                      tce::ResultadoVersao::Compativel);
            auto p = criaPlanilha();
            p->abre(pasta);
            tce::PreencheCapaTCE(*p, tce::capaBimestre(QStringLiteral("2006"), QStringLiteral("6º Bimestre")));
            p->selecionaAba(kMod1);
            EXPECT_EQ(p->leTexto(kMod1, QStringLiteral("A26")).left(3), QStringLiteral("(-)"));
            p->mostra();
            for (int linha = 14; linha < 60; ++linha) p->escreveNumero(kMod1, QStringLiteral("B%1").arg(linha), linha);
            EXPECT_EQ(abaMostrada(*p).toStdString(), kMod1.toStdString());
            p->fechaPastaAtiva();
        }
    }
}

} // namespace
