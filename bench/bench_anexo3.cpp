// Annex 3 for the sixth bimester on the large generated year (and the year
// before), beside the time that the same SQL texts take when sent alone.
#include "AnoGrande.h"
#include "SomasAnexo.h"
#include "f_ImpAnexo3.h"

#include <QComboBox>

int main(int argc, char** argv)
{
    // NORVA_POR_LINHA=1: the sums line by line (one statement per line and month).
    SomasAnexo::porLinha = qEnvironmentVariableIntValue("NORVA_POR_LINHA") != 0;
    return anogrande::principal(argc, argv, "BM_Anexo3Bimestre6", "anexo 3, bimestre 6",
                                [](std::vector<anogrande::Consulta>& textos) {
                                    FrmImprime->combomes->setCurrentIndex(5);
                                    TImpAnexo3 form;
                                    ImpAnexo3 = &form;
                                    form.aoConsultar = [&](const QString& sql, bool anterior) { textos.push_back({sql, anterior}); };
                                    form.btncalculaClick();
                                });
}
