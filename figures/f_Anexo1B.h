#pragma once
// Figure files of annex 1B (budget balance by powers and organs): one line per
// entity of the municipality, revenue and expense.
#include "dataset.h"

#include <QString>

void CriaAnexo1B(ClientDataSet& ds, const QString& pasta);
void AtualizaLinhasAnexo1BReceita(ClientDataSet& ds, const QString& pasta);
void AtualizaLinhasAnexo1BDespesa(ClientDataSet& ds, const QString& pasta);
void GravaLinhaAnexo1BReceita(ClientDataSet& ds, const QString& Receita, const QString& Nome, const QString& Titulo,
                              const QString& Id, const QString& Filtro);
// Leaves TIPO untouched.
void GravaLinhaAnexo1BDespesa(ClientDataSet& ds, const QString& Despesa, const QString& Nome, const QString& Titulo,
                              const QString& Id, const QString& Filtro);
