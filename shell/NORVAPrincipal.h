#pragma once
#include <QMainWindow>
#include <QString>

// Data folder of the fiscal year (RetornaCaminho("D")) and the fiscal year,
// set once by the start-up.
extern QString CaminhoDados;
extern QString AnoExercicio;

class TFrmPrincipalNORVA;
extern TFrmPrincipalNORVA* FrmPrincipalNORVA;
