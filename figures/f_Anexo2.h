#pragma once
// Figure file of annex 2 (expenses by function and sub-function): one line per
// function and per function/sub-function pair used by the budget.
#include "dataset.h"

#include <QString>

void CriaAnexo2(ClientDataSet& ds, const QString& pasta);
void AtualizaLinhasAnexo2(ClientDataSet& ds, const QString& pasta);
// Also writes FUNCAO (first two characters of the key); leaves TIPO untouched.
void GravaLinhaAnexo2(ClientDataSet& ds, const QString& SubFuncao, const QString& Nome, const QString& Titulo,
                      const QString& Id, const QString& Filtro);
