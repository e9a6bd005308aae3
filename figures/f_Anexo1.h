/*
 * CriaAnexo1 runs the whole path for a data folder, revenue file before expense file; each
 * AtualizaLinhas function passes one file's catalogue through the matching GravaLinha function,
 * one call per row.
 */
#pragma once
// Figure files of annex 1 (budget balance): revenue and expense lines.
#include "dataset.h"

#include <QString>

void CriaAnexo1(ClientDataSet& ds, const QString& pasta);
void AtualizaLinhasAnexo1Receita(ClientDataSet& ds, const QString& pasta);
void AtualizaLinhasAnexo1Despesa(ClientDataSet& ds, const QString& pasta);
void GravaLinhaAnexo1Receita(ClientDataSet& ds, const QString& Receita, const QString& Nome, const QString& Tipo,
                             const QString& Titulo, const QString& Id, const QString& Filtro);
void GravaLinhaAnexo1Despesa(ClientDataSet& ds, const QString& Despesa, const QString& Nome, const QString& Tipo,
                             const QString& Titulo, const QString& Id, const QString& Filtro);
