#pragma once
// Figure files of annex 5 (nominal and primary result): revenue, expense and
// the debt statement ("Especificacao"), one set per year.
#include "dataset.h"

#include <QString>

// Ano: four-digit year, part of each file's name and chooser of the
// year-dependent rows (a text that is not a whole number fails the refresh).
void CriaAnexo5(ClientDataSet& ds, const QString& pasta, const QString& Ano);
void AtualizaLinhasAnexo5Receita(ClientDataSet& ds, const QString& pasta, const QString& Ano);
void AtualizaLinhasAnexo5Despesa(ClientDataSet& ds, const QString& pasta, const QString& Ano);
void AtualizaLinhasAnexo5Especificacao(ClientDataSet& ds, const QString& pasta, const QString& Ano);
void GravaLinhaAnexo5Receita(ClientDataSet& ds, const QString& Receita, const QString& Nome, const QString& Tipo,
                             const QString& Titulo, const QString& Id, const QString& Filtro);
void GravaLinhaAnexo5Despesa(ClientDataSet& ds, const QString& Despesa, const QString& Nome, const QString& Tipo,
                             const QString& Titulo, const QString& Id, const QString& Filtro);
