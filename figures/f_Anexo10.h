#pragma once
// Figure file of the personnel-expense annex: the twelve-month personnel
// expense table, keyed on ID, printed in SEQ order.
#include "dataset.h"

#include <QString>

void CriaAnexo10(ClientDataSet& ds, const QString& pasta);
void AtualizaLinhasAnexo10(ClientDataSet& ds, const QString& pasta);
// Upserts one row and saves the whole file.
void GravaLinhaAnexo10(ClientDataSet& ds, const QString& Id, const QString& Nome, const QString& Titulo, int Seq,
                       const QString& Filtro);
