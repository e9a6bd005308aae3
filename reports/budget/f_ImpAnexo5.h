#pragma once
// Annex 5, the primary and nominal result of the bimester ("MOD 05"). The
// form is never shown: the chooser creates it, runs btncalculaClick and frees
// it. A run that completes leaves its three computed tables in the data
// folder ("..._2.xml"): the fiscal management report reads the net
// consolidated debt (row 00060) of the debt statement copy.
#include "AnexoRun.h"
#include "dataset.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;
class Report;
class Planilha;
class SomasAnexo;

class TImpAnexo5 : public QWidget {
    Q_OBJECT
public:
    explicit TImpAnexo5(QWidget* parent = nullptr);
    ~TImpAnexo5() override;

    QPushButton* btncalcula = nullptr;
    ClientDataSet cdsRec;     // revenue working copy, index "INDICE" on ID
    ClientDataSet cdsDes;     // expense working copy, index "INDICE" on ID
    ClientDataSet cdsEsp;     // debt statement working copy, file order
    ClientDataSet cdsRecAnt;  // the previous year's typed files, read only
    ClientDataSet cdsDesAnt;
    ClientDataSet cdsEspAnt;
    std::unique_ptr<Report> RELATORIO6;

    // The whole run: figure files of both years, working copies, lines and
    // totals inside the progress window, heading, preview, the copies written
    // back, export.
    void btncalculaClick();

    // Steps of the run (public for the tools that time them).
    void gera_receita_despesa_V();   // revenue and expense lines
    void TOTALIZA_V();               // totals, primary result, debt statement
    void TOTALIZA_RECEITA(const QString& alvo, const QString& primeiro, const QString& segundo, const QString& operador);
    void TOTALIZA_DESPESA(const QString& alvo, const QString& primeiro, const QString& segundo, const QString& operador);
    // Writes the annex's cells of sheet "mod 5" into an open workbook (after
    // the cover), by the layout of the database year.
    void EscrevePlanilha(Planilha& planilha);
    void ExportaPlanilha();

    // Calculated columns of the current row of each working table (never
    // stored), with the chooser's bimester read at the moment of the call.
    struct CamposReceita {
        Money PRE_DO_BIM, PRE_ATE_BIM, REA_DO_BIM, REA_ATE_BIM;
    };
    struct CamposDespesa {
        Money DOT_DO_BIM, DOT_ATE_BIM, LIQ_DO_BIM, LIQ_ATE_BIM;
    };
    struct CamposEspecificacao {
        Money BIM_ANT, BIM_ATU, NO_BIM, ATE_BIM;
    };
    CamposReceita cdsRecCalcFields(ClientDataSet& ds);
    CamposDespesa cdsDesCalcFields(ClientDataSet& ds);
    CamposEspecificacao cdsEspCalcFields(ClientDataSet& ds);

    // Sees every SQL text the run sends, before it is sent, and whether it
    // goes to the previous year's database (tools that time the queries
    // alone).
    std::function<void(const QString& sql, bool anterior)> aoConsultar;

    QString chaveCamara() const { return cabecalho_.chave; }

    // File names of the year `ano` (four digits).
    static QString ArquivoReceita(const QString& ano);       // "NORVA_Anexo5_Receita_<ano>.xml"
    static QString ArquivoDespesa(const QString& ano);       // "NORVA_Anexo5_Despesa_<ano>.xml"
    static QString ArquivoEspecificacao(const QString& ano); // "NORVA_Anexo5_Especificacao_<ano>.xml"
    // The computed copy of a figure file that a complete run leaves: the
    // same name ending in "_2.xml".
    static QString Copia(const QString& arquivo);
    // The copy a run computes on, its own (deleted at the end of the run).
    static QString CopiaDaExecucao(const QString& arquivo);

private:
    void vigia(SomasAnexo& atual, SomasAnexo& anterior);
    Money somaAtual(const QString& sql, const QString& campo);
    Money somaAnterior(const QString& sql, const QString& campo);
    void especificacao();
    int bimestre() const;
    int anoBase() const;   // MEXER of the client record
    int b_ = 0;
    int mexer_ = 0;
    Cabecalho cabecalho_;
};

extern TImpAnexo5* ImpAnexo5;
