#pragma once
// Figure file of annex 6 (unpaid commitments by power and organ).
#include "dataset.h"

#include <QString>

void CriaAnexo6(ClientDataSet& ds, const QString& pasta);
void AtualizaLinhasAnexo6(ClientDataSet& ds, const QString& pasta);
void GravaLinhaAnexo6(ClientDataSet& ds, const QString& Despesa, const QString& Nome, const QString& Tipo,
                      const QString& Titulo, const QString& Id, const QString& Filtro);
