#include "planilhaobservada.h"

PlanilhaObservada::~PlanilhaObservada()
{
    try {
        real_->salvaCopia(obs_.copiaFinal);
        obs_.copiaFinalGravada = true;
    } catch (const ErroPlanilha&) {
        // no workbook open any more
    }
}
