// The personnel-expense annex for December on the large generated year (and
// the year before: both are queried), beside the time that the same SQL
// texts take when sent alone.
#include "AnoGrande.h"
#include "f_impAnexo10.h"

#include <QComboBox>

int main(int argc, char** argv)
{
    return anogrande::principal(argc, argv, "BM_Anexo10Dezembro", "anexo 10, dezembro",
                                [](std::vector<anogrande::Consulta>& textos) {
                                    TImpAnexo10 form;
                                    ImpAnexo10 = &form;
                                    form.combomes->setCurrentIndex(11);
                                    form.aoConsultar = [&](const QString& sql, bool anterior) { textos.push_back({sql, anterior}); };
                                    form.BtnImprimirClick();
                                });
}
