#pragma once
// Figure file of annex 7 (credit operations and capital expenses) and the
// justification file shared with the fiscal management report.
#include "dataset.h"

#include <QString>

void CriaAnexo7(ClientDataSet& ds, const QString& pasta);
void AtualizaLinhasAnexo7(ClientDataSet& ds, const QString& pasta);
// Leaves TIPO untouched.
void GravaLinhaAnexo7(ClientDataSet& ds, const QString& Despesa, const QString& Nome, const QString& Titulo,
                      const QString& Id, const QString& Filtro);
// "NORVA_Anx7Jus.XML": CODIGO 1 = annex 7's justification, 2 = the fiscal
// management report's; created without rows, never refreshed.
void CriaJustificativaAnexo7(ClientDataSet& ds, const QString& pasta);
