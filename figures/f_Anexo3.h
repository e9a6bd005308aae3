#pragma once
// Figure file of annex 3 (net current revenue): the indirect administration's
// monthly revenues and the deductions, one file per year.
#include "dataset.h"

#include <QString>

// Ano: four-digit year that names the file ("NORVA_Anexo3_" + Ano + ".xml").
void CriaAnexo3(ClientDataSet& ds, const QString& pasta, const QString& Ano);
void AtualizaLinhasAnexo3(ClientDataSet& ds, const QString& pasta, const QString& Ano);
void GravaLinhaAnexo3(ClientDataSet& ds, const QString& Receita, const QString& Nome, const QString& Tipo,
                      const QString& Titulo, const QString& Id, const QString& Filtro);
