// How each report that writes into the audit court's workbook reacts when
// the chooser's workbook path names no file, and to the names a municipal
// chamber may be registered under: one table per behaviour, every report run
// from the chooser on one generated year (the fiscal management report on
// inputs the test writes, as its own tests do).
#include "anexosorgaos.h"
#include "appfixture.h"
#include "Dados.h"
#include "literais.h"
#include "NORVAPrincipal.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "f_ImpAnexo1.h"
#include "f_ImpAnexo1B.h"
#include "f_ImpAnexo4.h"
#include "f_impAnexo10.h"
#include "f_impAnexo101.h"
#include "gestao_entradas.h"
#include "paths.h"
#include "report.h"
#include "testdb.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace {

const QString kPergunta = U("Deseja Exportar os Dados para a Planilha do TCE ?");
const QString kCaminhoInexistente = U("O Caminho da Planilha informado não existe !");
// A line of the chamber's instruction sheet the chooser prints instead of a report.
const QString kInstrucao = U("Este Relatório deverá ser elaborado pelo Poder Executivo");

// What a report does once the export is accepted and the path names no file.
enum class Reacao {
    Silenciosa,       // nothing more
    Mensagem,         // the message
    MensagemEProcura, // the message, then the workbook selection
};

struct Relatorio {
    const char* nome;
    int linha;                       // the chooser's row
    int periodo;                     // bimester; month of the personnel annex; four months of the management report
    std::vector<int> antes;          // answers to the report's own questions, before the export's
    Reacao reacao;
    std::vector<QString> copias;     // working copies the run deletes
};

const std::vector<Relatorio>& relatorios()
{
    static const std::vector<Relatorio> r = {
        {"anexo 1", 0, 1, {ui::No}, Reacao::MensagemEProcura, {TImpAnexo1::CopiaReceita, TImpAnexo1::CopiaDespesa}},
        {"anexo 1B", 1, 1, {}, Reacao::MensagemEProcura, {TImpAnexo1B::CopiaReceita}},
        {"anexo 2", 2, 2, {}, Reacao::MensagemEProcura, {}},
        {"anexo 3", 3, 2, {}, Reacao::Silenciosa, {}},
        {"anexo 4", 4, 1, {}, Reacao::Silenciosa,
         {TImpAnexo4::CopiaReceita, TImpAnexo4::CopiaDespesa, TImpAnexo4::CopiaReceitaFin, TImpAnexo4::CopiaDespesaFin}},
        {"anexo 5", 5, 2, {}, Reacao::Silenciosa, {}},
        {"anexo 6", 6, 2, {}, Reacao::Mensagem, {}},
        {"anexo 7", 7, 2, {}, Reacao::Mensagem, {}},
        {"anexo 8", 8, 1, {}, Reacao::MensagemEProcura, {}},
        {"despesa com pessoal", 11, 12, {}, Reacao::Mensagem, {TImpAnexo10::ArquivoCopia}},
        {"gestão fiscal", 10, 3, {}, Reacao::Mensagem, {}},
    };
    return r;
}

class ExportacaoTCE : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        aplicacaoDeTeste("test_exportacao_tce");
        env_ = abreAmbienteDaSuite(2006, inicio_);
    }
    static void TearDownTestSuite()
    {
        delete AchaFormulario<TImpAnexo10>(QStringLiteral("ImpAnexo10"));
        delete Form101;
        Form101 = nullptr;
        fechaAmbienteDaSuite(env_);
    }

    void SetUp() override
    {
        entraNoAmbienteDaSuite(*env_, dlg_);
        abreEscolha();
        original_ = dm->Conexao.selectValue(QStringLiteral("SELECT CLNT1 FROM CADCLI")).toString();
    }
    void TearDown() override
    {
        cliente(original_);
        EhCamara = false;
        fechaEscolha();
    }

    static void cliente(const QString& nome)
    {
        dm->Conexao.execute(QStringLiteral("UPDATE CADCLI SET CLNT1 = ?"), {Value(nome)});
        dm->qrCliente.close();
    }

    // Runs the report from its row with the workbook path `caminho`; the
    // text of what was previewed.
    QString roda(const Relatorio& r, std::vector<int> respostas, const QString& caminho)
    {
        FrmImprime->Edit1->setText(caminho);
        dlg_.messages.clear();
        dlg_.fileAnswers = {QString()};
        dlg_.answers = std::move(respostas);
        const int periodo = r.periodo;
        if (r.linha == 10) {
            entradasDaGestao();
            dlg_.onModal = [periodo](QDialog* d) {
                auto* f = qobject_cast<TForm101*>(d);
                if (!f)
                    return int(QDialog::Rejected);
                f->RQua->setChecked(true);
                f->RQuaClick();
                f->combomes->setCurrentIndex(periodo - 1);
                f->BtnImprimirClick();
                return int(QDialog::Rejected);
            };
        } else if (r.linha == 11) {
            FrmImprime->combomes->setCurrentIndex(-1);
            dlg_.onModal = [periodo](QDialog* d) {
                auto* a = qobject_cast<TImpAnexo10*>(d);
                if (!a)
                    return int(QDialog::Rejected);
                a->combomes->setCurrentIndex(periodo - 1);
                a->BtnImprimirClick();
                return int(QDialog::Rejected);
            };
        } else {
            FrmImprime->combomes->setCurrentIndex(periodo - 1);
        }
        QString texto;
        dlg_.onPreview = [&texto](Report& rep) { texto = rep.renderText().join(QLatin1Char('\n')); };
        const int antes = dlg_.previews;
        FrmImprime->selecionaLinha(r.linha);
        FrmImprime->ListView1Click();
        dlg_.onModal = nullptr;
        dlg_.onPreview = nullptr;
        EXPECT_EQ(dlg_.previews, antes + 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
        return texto;
    }

    // What the fiscal management report of the third four-month period
    // reads: net current revenue of both years, the personnel table of
    // December, the debt copy, and the typed revenue and personnel figures
    // a chamber needs.
    void entradasDaGestao()
    {
        using namespace gestao_teste;
        const auto mesesDe = [](Money v) {
            std::array<Money, 24> a;
            a.fill(v);
            return a;
        };
        escreveRCL(env_->dataDir, 6, Meses[12], mesesIguais(Money::fromUnits(12000000)));
        escreveRCL(env_->base + QStringLiteral("ARQ2005/"), 6, Meses[12], mesesIguais(Money::fromUnits(10800000)));
        escreveDP(env_->dataDir, 12, mesesDe(Money::fromUnits(450000)), mesesDe(Money::fromUnits(100)));
        escreveDivida(env_->dataDir, QStringLiteral("2006"), {}, Money());
        digitaGestao(env_->dataDir, QStringLiteral("00010"),
                     {{QStringLiteral("QUAD3"), Money::fromUnits(10000000)}, {QStringLiteral("ANTERIOR"), Money::fromUnits(9000000)}});
        digitaGestao(env_->dataDir, QStringLiteral("00020"),
                     {{QStringLiteral("QUAD3"), Money::fromUnits(450000)}, {QStringLiteral("ANTERIOR"), Money::fromUnits(400000)}});
    }

    static inline TestEnv* env_ = nullptr;
    static inline ui::ScriptedDialogs inicio_;
    ui::ScriptedDialogs dlg_;
    QString original_;
};

// The export accepted with a path that names no file: after the question,
// nothing, the message (caption "Atenção", error icon) or the message and
// the workbook selection; the run goes to its end either way.
TEST_F(ExportacaoTCE, CaminhoDaPlanilhaInexistente)
{
    for (const Relatorio& r : relatorios()) {
        SCOPED_TRACE(r.nome);
        std::vector<int> respostas = r.antes;
        respostas.push_back(ui::Yes);
        roda(r, respostas, env_->base + QStringLiteral("sumiu.xls"));
        const QStringList textos = dlg_.texts();
        const int pergunta = textos.indexOf(kPergunta);
        ASSERT_EQ(pergunta, int(r.antes.size())) << "only the report's own questions before: "
                                                 << textos.join(QLatin1Char('|')).toStdString();
        const QStringList depois = textos.mid(pergunta + 1);
        if (r.reacao == Reacao::Silenciosa) {
            EXPECT_TRUE(depois.isEmpty()) << depois.join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_EQ(depois, QStringList{kCaminhoInexistente});
            const auto& m = dlg_.messages.back();
            EXPECT_EQ(m.caption, U("Atenção"));
            EXPECT_EQ(m.icon, ui::Icon::Error);
        }
        EXPECT_EQ(dlg_.fileAnswers.isEmpty(), r.reacao == Reacao::MensagemEProcura) << "the workbook selection";
        for (const QString& c : r.copias)
            EXPECT_FALSE(paths::existsNoCase(env_->dataDir + c)) << c.toStdString();
    }
    // A chamber's name is tested before the path: neither the question nor
    // the message (the personnel annex and the management report test no name).
    cliente(U("CAMARA MUNICIPAL DE TESTE"));
    FrmImprime->FormShow();
    for (const Relatorio& r : relatorios()) {
        if (r.linha >= 10)
            continue;
        SCOPED_TRACE(std::string(r.nome) + " / chamber");
        roda(r, r.antes, env_->base + QStringLiteral("sumiu.xls"));
        EXPECT_FALSE(dlg_.texts().contains(kPergunta)) << dlg_.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(dlg_.texts().contains(kCaminhoInexistente));
        EXPECT_EQ(dlg_.fileAnswers.size(), 1) << "the workbook selection";
    }
}

// The export question by the entity's name: the chooser takes every
// spelling of "Câmara" (case and the accent on the a aside) for a chamber and
// prints its instruction sheet instead of the budget annexes but annex 3,
// whose own test of the name decides its export; the chooser opened on each name. The
// workbook is there; the question is answered No: it is never opened.
enum class Desfecho {
    Pergunta,    // the report runs and offers the export
    SemPergunta, // the report runs, no export
    Instrucao,   // the chooser prints the instruction sheet; the report does not run
};

struct Nome {
    const char* nome;
    bool pelaEscolha; // false: the chooser's flag is left off, so the report's own test decides
};
const Nome kNomes[] = {
    {"Camara Municipal de Teste", true}, {"CAMARA MUNICIPAL DE TESTE", true}, {"cAmara municipal", true},
    {"CÂMARA MUNICIPAL DE TESTE", true}, {"Câmara Municipal de Teste", true}, {"Câmara Municipal de Teste", false},
};

TEST_F(ExportacaoTCE, NomesDeCamara)
{
    using D = Desfecho;
    constexpr D P = D::Pergunta, S = D::SemPergunta, I = D::Instrucao;
    // One column per entry of kNomes.
    const std::vector<std::vector<Desfecho>> esperado = {
        /* anexo 1  */ {I, I, I, I, I, P},
        /* anexo 1B */ {I, I, I, I, I, P},
        /* anexo 2  */ {I, I, I, I, I, P},
        /* anexo 3  */ {S, S, S, P, S, S},
        /* anexo 4  */ {I, I, I, I, I, P},
        /* anexo 5  */ {I, I, I, I, I, P},
        /* anexo 6  */ {I, I, I, I, I, P},
        /* anexo 7  */ {I, I, I, I, I, P},
        /* anexo 8  */ {I, I, I, I, I, P},
        /* pessoal  */ {P, P, P, P, P, P},
        /* gestão   */ {P, P, P, P, P, P},
    };
    ASSERT_EQ(esperado.size(), relatorios().size());
    const QString xls = env_->base + QStringLiteral("tce.xls");
    {
        QFile f(xls);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (size_t i = 0; i < relatorios().size(); ++i) {
        const Relatorio& r = relatorios()[i];
        for (size_t n = 0; n < std::size(kNomes); ++n) {
            const Nome& nome = kNomes[n];
            SCOPED_TRACE(std::string(r.nome) + " / " + nome.nome + (nome.pelaEscolha ? "" : " (flag off)"));
            cliente(U(nome.nome));
            EhCamara = false;
            if (nome.pelaEscolha)
                FrmImprime->FormShow();
            std::vector<int> respostas = r.antes;
            respostas.push_back(ui::No);
            GravacaoPlanilha g;
            gravaPlanilhasEm(g);
            const QString texto = roda(r, respostas, xls);
            const Desfecho d = esperado[i][n];
            EXPECT_EQ(dlg_.texts().count(kPergunta), d == P ? 1 : 0) << dlg_.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_FALSE(g.aberta);
            EXPECT_EQ(texto.contains(kInstrucao), d == I);
            EXPECT_TRUE(texto.contains(U(nome.nome))) << "the entity's name is printed";
        }
    }
}

} // namespace
