#pragma once
// Figure file of annex 8 (actuarial projection): one row per year.
#include "dataset.h"

#include <QString>

void CriaAnexo8(ClientDataSet& ds, const QString& pasta);
// Guarantees the rows of the client record's fiscal year and the 34 following
// years (RECEITA and DESPESA 0 where nothing was typed); other rows stay.
void AtualizaAnosAnexo8(ClientDataSet& ds, const QString& Arquivo);
