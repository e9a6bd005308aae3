#pragma once
// Annex 4, the revenues and expenses of the municipality's own
// social-security regime ("MOD 04"). The form is never shown: the chooser
// creates it, runs btncalculaClick and frees it.
#include "dataset.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class Report;
class Planilha;

class TImpAnexo4 : public QWidget {
    Q_OBJECT
public:
    explicit TImpAnexo4(QWidget* parent = nullptr);
    ~TImpAnexo4() override;

    QPushButton* btncalcula = nullptr;
    ClientDataSet cdsRec;     // "NORVA_Anexo4_Receita2.xml"
    ClientDataSet cdsDes;     // "NORVA_Anexo4_Despesa2.xml"
    ClientDataSet cdsRecFin;  // "NORVA_Anexo4_Receita_Fin2.xml"
    ClientDataSet cdsDesFin;  // "NORVA_Anexo4_Despesa_Fin2.xml"
    ClientDataSet cdsAux;     // the form's queries, on dm->Conexao
    std::unique_ptr<Report> relatorio5;

    // The whole run: builder, working copies, computation inside the progress
    // window, heading, preview, export, deletion of the working copies.
    void btncalculaClick();
    // Revenue and expense rows, their totals and the result row.
    void gera_receita_despesa_IV();
    // Financial-availability rows (bimester b column only).
    void TOTALIZA_IV();
    void relatorio5PreviewFormCreate();
    // The notice for a municipality without its own regime.
    void ppLabel130Print();
    // Cells of sheet "mod 4" (after the cover sheet).
    void EscrevePlanilha(Planilha& planilha);

    // Calculated fields of the current row (bimesters 1..b).
    Money ACUMULADO();   // cdsRec: realised up to b
    Money AREALIZAR();   // cdsRec: updated forecast - ACUMULADO
    Money EMPACU();      // cdsDes: committed up to b
    Money LIQACU();      // cdsDes: liquidated up to b
    Money AEMPENHAR();   // cdsDes: updated appropriation - EMPACU

    // Sees every SQL text the run sends, before it is sent.
    std::function<void(const QString&)> aoConsultar;

    int bimestre() const { return b_; }

    static const QString ArquivoReceita, ArquivoDespesa, ArquivoReceitaFin, ArquivoDespesaFin;
    static const QString CopiaReceita, CopiaDespesa, CopiaReceitaFin, CopiaDespesaFin;
    static const QString SemRegime; // "NÃO POSSUI REGIME PRÓPRIO DE PREVIDÊNCIA!"

    // The condition of the revenue rows whose code begins "28", built from
    // the row's TIPO.
    static QString CondicaoOutras(const QString& tipo);

private:
    std::optional<Money> consulta(const QString& sql, const QString& campo);
    void calculaReceitas();
    void calculaDespesas();
    int b_ = 0;
    QString chave_, cliente_, exercicio_;
    // Totals of the walk.
    Money previsao_, atualizada_, realizado_[7];
    Money dotacao_, dotAtualizada_, empenhado_[7], liquidado_[7];
};

extern TImpAnexo4* ImpAnexo4;
