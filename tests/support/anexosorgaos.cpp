#include "anexosorgaos.h"

#include "Dados.h"
#include "NORVAPrincipal.h"
#include "dialogs.h"

#include <QFile>

TestEnv* abreAmbienteOrgaos(int ano, ui::Dialogs& inicio)
{
    db::GeneratorOptions o;
    o.year = ano;
    o.manyEntities = true;
    auto* env = new TestEnv(makeTestEnv(ano, o));
    ui::setDialogs(&inicio);
    dm = new Tdm;
    dm->Conexao.open();
    CaminhoDados = env->dataDir;
    AnoExercicio = QString::number(ano);
    return env;
}

QString GravacaoPlanilha::texto(const QString& aba, const QString& celula) const
{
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
        g_.numeros.erase(k);
        anota(k);
    }
    void escreveNumero(const QString& aba, const QString& celula, double v) override
    {
        const QString k = aba + QLatin1Char('!') + celula;
        g_.numeros[k] = v;
        g_.textos[k] = QString::number(v);
        anota(k);
    }
    void escreveMoeda(const QString& aba, const QString& celula, Money v) override { escreveNumero(aba, celula, v.toDouble()); }
    double leNumero(const QString& aba, const QString& celula) override { return g_.numero(aba, celula); }
    void fechaPastaAtiva() override { g_.fechada = true; }
    void criaPasta(const QStringList&) override {}
    void salvaCopia(const QString&) override {}

private:
    void anota(const QString& k)
    {
        ++g_.escritas[k];
        g_.ordem.push_back(k);
    }
    GravacaoPlanilha& g_;
};

} // namespace

void gravaPlanilhasEm(GravacaoPlanilha& g)
{
    defineFabricaPlanilha([&g]() -> std::unique_ptr<Planilha> { return std::make_unique<PlanilhaGravada>(g); });
}

namespace {

class PlanilhaObservada : public Planilha {
public:
    PlanilhaObservada(std::unique_ptr<Planilha> real, ObservacaoPlanilha& obs) : real_(std::move(real)), obs_(obs) {}
    ~PlanilhaObservada() override
    {
        try {
            real_->salvaCopia(obs_.copiaFinal);
            obs_.copiaFinalGravada = true;
        } catch (const ErroPlanilha&) {
            // no workbook open any more
        }
    }
    void abre(const QString& caminho) override { real_->abre(caminho); }
    void mostra() override
    {
        obs_.mostrada = true;
        real_->mostra();
    }
    void selecionaAba(const QString& aba) override { real_->selecionaAba(aba); }
    QString leTexto(const QString& aba, const QString& celula) override { return real_->leTexto(aba, celula); }
    void escreveTexto(const QString& aba, const QString& celula, const QString& t) override { real_->escreveTexto(aba, celula, t); }
    void escreveNumero(const QString& aba, const QString& celula, double v) override { real_->escreveNumero(aba, celula, v); }
    void escreveMoeda(const QString& aba, const QString& celula, Money v) override { real_->escreveMoeda(aba, celula, v); }
    double leNumero(const QString& aba, const QString& celula) override { return real_->leNumero(aba, celula); }
    void fechaPastaAtiva() override
    {
        obs_.fechada = true;
        real_->fechaPastaAtiva();
    }
    void criaPasta(const QStringList& abas) override { real_->criaPasta(abas); }
    void salvaCopia(const QString& caminho) override { real_->salvaCopia(caminho); }

private:
    std::unique_ptr<Planilha> real_;
    ObservacaoPlanilha& obs_;
};

} // namespace

void observaPlanilhaReal(ObservacaoPlanilha& obs)
{
    // The office object is made now, before the run, so the factory only
    // hands it on.
    defineFabricaPlanilha(nullptr);
    auto proxima = std::make_shared<std::unique_ptr<Planilha>>(std::make_unique<PlanilhaObservada>(criaPlanilha(), obs));
    defineFabricaPlanilha([&obs, proxima]() -> std::unique_ptr<Planilha> {
        ++obs.criadas;
        if (!*proxima)
            throw ErroPlanilha(QStringLiteral("uma só planilha por exportação"));
        return std::move(*proxima);
    });
}
