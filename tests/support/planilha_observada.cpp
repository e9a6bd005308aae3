#include "planilha_observada.h"

PlanilhaObservada::~PlanilhaObservada()
{
    try {
        real().salvaCopia(obs_.copiaFinal);
        obs_.copiaFinalGravada = true;
    } catch (const ErroPlanilha&) {
        // no workbook open any more
    }
}

void PlanilhaObservada::mostra()
{
    obs_.mostrada = true;
    real().mostra();
}

void PlanilhaObservada::fechaPastaAtiva()
{
    obs_.fechada = true;
    if (!obs_.copiaAoFechar.isEmpty())
        real().salvaCopia(obs_.copiaAoFechar);
    real().fechaPastaAtiva();
}

void observaPlanilhaReal(Observacao& obs)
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
