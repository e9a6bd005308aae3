/*
 * Declares the annex-4 entry points. CriaAnexo4 runs all four creations and refreshes, each
 * AtualizaLinhasAnexo4 function refreshes a single file, and the two row writers are shared by the
 * revenue and expense pairs.
 */
#pragma once
// Figure files of annex 4 (own social-security regime): revenue, financial-plan
// revenue, expense and financial-plan expense.
#include "dataset.h"

#include <QString>

void CriaAnexo4(ClientDataSet& ds, const QString& pasta);
void AtualizaLinhasAnexo4Receita(ClientDataSet& ds, const QString& pasta);
void AtualizaLinhasAnexo4ReceitaFin(ClientDataSet& ds, const QString& pasta);
void AtualizaLinhasAnexo4Despesa(ClientDataSet& ds, const QString& pasta);
void AtualizaLinhasAnexo4DespesaFin(ClientDataSet& ds, const QString& pasta);
// Unlike the annex-1B writers, both of these take and write TIPO.
void GravaLinhaAnexo4Receita(ClientDataSet& ds, const QString& Receita, const QString& Nome, const QString& Tipo,
                             const QString& Titulo, const QString& Id, const QString& Filtro);
void GravaLinhaAnexo4Despesa(ClientDataSet& ds, const QString& Despesa, const QString& Nome, const QString& Tipo,
                             const QString& Titulo, const QString& Id, const QString& Filtro);
