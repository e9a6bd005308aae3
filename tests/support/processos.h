#pragma once
// Processes of the machine as the tests look at them (Linux /proc).
#include <QList>
#include <QString>

// The office processes (soffice.bin) whose parent is `pai`.
QList<int> escritoriosFilhos(int pai);
// The processes running the executable `programa`.
QList<int> processosDoPrograma(const QString& programa);
// True while `pid` runs (a zombie counts as ended).
bool processoVivo(int pid);
