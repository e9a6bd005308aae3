#pragma once
// Figure files of the fiscal management report: the computed summary
// "NORVA_ANXGE.XML" and the typed summary "NORVA_ANXGED.XML", with the same
// rows keyed on ID.
#include "dataset.h"

#include <QString>

// Sets the dataset's marker to 1 before the refresh.
void CriaAnexoGE(ClientDataSet& ds, const QString& pasta);
// The same summary (fields and rows) created or refreshed as the file
// `arquivo` (full name), e.g. a file of one run of the report alone.
void CriaResumoGE(ClientDataSet& ds, const QString& arquivo);
// Sets the dataset's marker to 2 before the refresh. An error while creating
// the empty table is shown to the user and the builder goes on.
void CriaAnexoGED(ClientDataSet& ds, const QString& pasta);
// Refreshes "NORVA_ANXGE.XML" when the dataset's marker is 1, else
// "NORVA_ANXGED.XML"; saves after every row and at the end; marker 0.
void AtualizaLinhasAnexoGE(ClientDataSet& ds, const QString& pasta);
// Upserts one row (ID, NOME, TITULO, SEQ) and saves the whole file.
void GravaLinhaAnexoGE(ClientDataSet& ds, const QString& Id, const QString& Nome, const QString& Titulo, int Seq);
