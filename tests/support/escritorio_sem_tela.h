#pragma once
// The office as in normal use (windows shown, workbooks left to the user),
// but without a display: a script in `pasta` that starts the office's own
// program headless, beside a link to the office's "share" folder, where the
// office reads its configuration. Returns the script's path (for
// ConfiguracaoPlanilha::programa or NORVA_SOFFICE); empty when it could not
// be written.
#include <QString>

QString criaEscritorioSemTela(const QString& pasta);
