#include "planilha_observada.h"

PlanilhaObservada::~PlanilhaObservada()
{
    try {
        real_->salvaCopia(obs_.copiaFinal);
        obs_.copiaFinalGravada = true;
    } catch (const ErroPlanilha&) {
        // no workbook open any more
    }
}

void PlanilhaObservada::mostra()
{
    obs_.mostrada = true;
    real_->mostra();
}

void PlanilhaObservada::fechaPastaAtiva()
{
    obs_.fechada = true;
    if (!obs_.copiaAoFechar.isEmpty())
        real_->salvaCopia(obs_.copiaAoFechar);
    real_->fechaPastaAtiva();
}
