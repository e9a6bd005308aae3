#pragma once
// Spreadsheets that stand between an export and the office's own workbook.
//
// PlanilhaRepassada hands every call to the workbook it wraps; a test
// overrides only the calls it wants to watch. PlanilhaObservada records what
// an export did with the workbook it was handed. In headless mode the office
// closes a workbook when its object goes away, so a copy is stored at that
// moment: the workbook exactly as the export leaves it to the user.
#include "spreadsheet.h"

#include <QString>
#include <memory>

class PlanilhaRepassada : public Planilha {
public:
    explicit PlanilhaRepassada(std::unique_ptr<Planilha> real) : real_(std::move(real)) {}
    void abre(const QString& caminho) override { real_->abre(caminho); }
    void mostra() override { real_->mostra(); }
    void selecionaAba(const QString& aba) override { real_->selecionaAba(aba); }
    QString leTexto(const QString& aba, const QString& celula) override { return real_->leTexto(aba, celula); }
    void escreveTexto(const QString& aba, const QString& celula, const QString& texto) override
    {
        real_->escreveTexto(aba, celula, texto);
    }
    void escreveNumero(const QString& aba, const QString& celula, double v) override
    {
        real_->escreveNumero(aba, celula, v);
    }
    void escreveMoeda(const QString& aba, const QString& celula, Money v) override
    {
        real_->escreveMoeda(aba, celula, v);
    }
    void escreveComoDigitado(const QString& aba, const QString& celula, const QString& texto) override
    {
        real_->escreveComoDigitado(aba, celula, texto);
    }
    double leNumero(const QString& aba, const QString& celula) override { return real_->leNumero(aba, celula); }
    double larguraColunaMm(const QString& aba, const QString& celula) override { return real_->larguraColunaMm(aba, celula); }
    void imprimeEmPdf(const QString& caminho) override { real_->imprimeEmPdf(caminho); }
    void fechaPastaAtiva() override { real_->fechaPastaAtiva(); }
    void criaPasta(const QStringList& abas) override { real_->criaPasta(abas); }
    void salvaCopia(const QString& caminho) override { real_->salvaCopia(caminho); }

protected:
    Planilha& real() { return *real_; }

private:
    std::unique_ptr<Planilha> real_;
};

struct Observacao {
    int criadas = 0;
    bool mostrada = false;
    bool fechada = false;
    QString copiaAoFechar;   // stored when the export closes the workbook itself
    QString copiaFinal;      // stored when the export lets go of the workbook
    bool copiaFinalGravada = false;
};

class PlanilhaObservada : public PlanilhaRepassada {
public:
    PlanilhaObservada(std::unique_ptr<Planilha> real, Observacao& obs) : PlanilhaRepassada(std::move(real)), obs_(obs) {}
    ~PlanilhaObservada() override;
    void mostra() override;
    void fechaPastaAtiva() override;

private:
    Observacao& obs_;
};

// Hands the next export an office workbook observed in `obs`; a second
// workbook asked for in the same run is refused. defineFabricaPlanilha(nullptr)
// removes it.
void observaPlanilhaReal(Observacao& obs);
