/*
 * Sets up the annex-by-organ tests: abreAmbienteOrgaos generates a private year with many entities
 * and connects the global data module to it, and each test gets a fresh chooser in FrmImprime with
 * its own scripted dialogs. gravaPlanilhasEm installs a workbook factory whose PlanilhaGravada
 * writes each cell into a shared GravacaoPlanilha instead of an office. That lets tests read back
 * texts, numbers, write counts and write order. TearDown removes the factory again, so a later
 * test does not keep the recorder installed.
 */
#include "anexosorgaos.h"

#include "Dados.h"
#include "NORVAPrincipal.h"
#include "appfixture.h"
#include "dataset.h"
#include "dialogs.h"
#include "f_Anexos.h"
#include "paths.h"
#include "report.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

TestEnv* abreAmbienteOrgaos(int ano, ui::Dialogs& inicio)
{
    db::GeneratorOptions o;
    o.year = ano;
    o.manyEntities = true;
    // The environment is allocated on the heap and owned by the caller; the suite frees it through
    // fechaAmbienteDaSuite.
    auto* env = new TestEnv(makeTestEnv(ano, o));
    // The suite's dialogs are installed before Tdm is built and connected, so any message box
    // raised while connecting goes to `inicio`.
    ui::setDialogs(&inicio);
    dm = new Tdm;
    dm->Conexao.open();
    CaminhoDados = env->dataDir;
    AnoExercicio = QString::number(ano);
    return env;
}

QString GravacaoPlanilha::texto(const QString& aba, const QString& celula) const
{
    // Cells are keyed as aba + '!' + celula, so aba "Anexo1" and celula "B7" give "Anexo1!B7". A
    // key never written or preset yields an empty QString.
    const auto it = textos.find(aba + QLatin1Char('!') + celula);
    return it == textos.end() ? QString() : it->second;
}

bool GravacaoPlanilha::temNumero(const QString& aba, const QString& celula) const
{
    return numeros.count(aba + QLatin1Char('!') + celula) > 0;
}

double GravacaoPlanilha::numero(const QString& aba, const QString& celula) const
{
    const auto it = numeros.find(aba + QLatin1Char('!') + celula);
    // A cell never written as a number reads 0.0, so temNumero is needed to tell a written zero
    // from no number at all.
    return it == numeros.end() ? 0.0 : it->second;
}

namespace {

class PlanilhaGravada : public Planilha {
public:
    explicit PlanilhaGravada(GravacaoPlanilha& g) : g_(g) {}
    void abre(const QString& caminho) override
    {
        if (!QFile::exists(caminho))
            throw ErroPlanilha(QStringLiteral("Arquivo inexistente"));
        g_.aberta = true;
    }
    void mostra() override { g_.mostrada = true; }
    void selecionaAba(const QString& aba) override { g_.abaSelecionada = aba; }
    QString leTexto(const QString& aba, const QString& celula) override { return g_.texto(aba, celula); }
    void escreveTexto(const QString& aba, const QString& celula, const QString& texto) override
    {
        const QString k = aba + QLatin1Char('!') + celula;
        g_.textos[k] = texto;
        // Text replaces any number in the same cell, so temNumero turns false when text overwrites
        // a number.
        g_.numeros.erase(k);
        anota(k);
    }
    void escreveNumero(const QString& aba, const QString& celula, double v) override
    {
        const QString k = aba + QLatin1Char('!') + celula;
        g_.numeros[k] = v;
        // The number's QString::number text is stored too, so texto() sees every write. With the
        // default 'g' format and six digits, 1234.5 reads back as "1234.5", but 1234567.89 reads
        // back as "1.23457e+06".
        g_.textos[k] = QString::number(v);
        anota(k);
    }
    void escreveMoeda(const QString& aba, const QString& celula, Money v) override { escreveNumero(aba, celula, v.toDouble()); }
    // Recorded as the text typed (the office would read numbers as numbers).
    void escreveComoDigitado(const QString& aba, const QString& celula, const QString& t) override { escreveTexto(aba, celula, t); }
    double leNumero(const QString& aba, const QString& celula) override { return g_.numero(aba, celula); }
    void fechaPastaAtiva() override { g_.fechada = true; }
    void criaPasta(const QStringList&) override {}
    void salvaCopia(const QString&) override {}

private:
    void anota(const QString& k)
    {
        // Each write bumps the cell's count and appends to ordem, so a cell written twice counts 2
        // and appears twice in ordem.
        ++g_.escritas[k];
        g_.ordem.push_back(k);
    }
    GravacaoPlanilha& g_;
};

} // namespace

void gravaPlanilhasEm(GravacaoPlanilha& g)
{
    // The factory captures g by reference, so g must outlive every workbook made before
    // defineFabricaPlanilha(nullptr) removes the factory.
    defineFabricaPlanilha([&g]() -> std::unique_ptr<Planilha> { return std::make_unique<PlanilhaGravada>(g); });
}

void TesteAnexoOrgaos::SetUpTestSuite()
{
    aplicacaoDeTeste("test_anexos");
    // All tests of the suite share these generated databases, so whatever one test writes there is
    // seen by the next unless SetUp resets it.
    env_ = abreAmbienteOrgaos(kAno, inicio_);
}

void TesteAnexoOrgaos::TearDownTestSuite() { fechaAmbienteDaSuite(env_); }

void TesteAnexoOrgaos::SetUp()
{
    paths::setExeDir(env_->base);
    ui::setDialogs(&dlg_);
    // RD is set back to 'T' before FormShow, because the chooser reads the setting when shown and
    // an earlier test may have turned it off.
    reserva(true);
    EhCamara = false;
    FrmImprime = new TFrmImprime;
    FrmImprime->FormShow();
}

void TesteAnexoOrgaos::TearDown()
{
    delete FrmImprime;
    FrmImprime = nullptr;
    // The chooser is deleted first, and then the factory is cleared, so a recorder installed by
    // this test is never handed to the next one.
    defineFabricaPlanilha(nullptr);
}

void TesteAnexoOrgaos::reserva(bool mostra)
{
    dm->Conexao.execute(QStringLiteral("UPDATE PARAMEDU SET RD = '%1'").arg(mostra ? 'T' : 'F'));
}

void TesteAnexoOrgaos::clica(int linha, int b, const std::vector<int>& respostas,
                             const std::function<void(Report&)>& aoVisualizar)
{
    // Bimester b is 1-based and the combo index is 0-based: b = 3 selects index 2.
    FrmImprime->combomes->setCurrentIndex(b - 1);
    dlg_.answers = respostas;
    dlg_.onPreview = aoVisualizar;
    // Counting the previews before the click lets the assertion require exactly one new preview.
    // On failure it prints the dialog texts recorded, joined by '|'.
    const int antes = dlg_.previews;
    FrmImprime->selecionaLinha(linha);
    FrmImprime->ListView1Click();
    ASSERT_EQ(dlg_.previews, antes + 1) << dlg_.texts().join(QLatin1Char('|')).toStdString();
}

void TesteAnexoOrgaos::planilhaNoCaminho()
{
    // env_->base is prefixed with no separator added, so it must end with '/'.
    const QString xls = env_->base + QStringLiteral("tce.xls");
    QFile f(xls);
    // Only the file's existence matters: PlanilhaGravada::abre throws ErroPlanilha for a missing
    // path and never reads the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    FrmImprime->Edit1->setText(xls);
}

// Whatever selectValue returns for the query, converted to Money.
Money TesteAnexoOrgaos::sql(const QString& texto) { return dm->Conexao.selectValue(texto).toMoney(); }
