#pragma once
// A spreadsheet that hands every call to the office's own and records what
// an export did with the workbook it was handed. In headless mode the office
// closes a workbook when its object goes away, so a copy is stored at that
// moment: the workbook exactly as the export leaves it to the user.
#include "spreadsheet.h"

#include <QString>
#include <memory>

struct Observacao {
    int criadas = 0;
    bool mostrada = false;
    bool fechada = false;
    QString copiaAoFechar;   // stored when the export closes the workbook itself
    QString copiaFinal;      // stored when the export lets go of the workbook
    bool copiaFinalGravada = false;
};

class PlanilhaObservada : public Planilha {
public:
    PlanilhaObservada(std::unique_ptr<Planilha> real, Observacao& obs) : real_(std::move(real)), obs_(obs) {}
    ~PlanilhaObservada() override;
    void abre(const QString& caminho) override { real_->abre(caminho); }
    void mostra() override;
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
    double leNumero(const QString& aba, const QString& celula) override { return real_->leNumero(aba, celula); }
    void fechaPastaAtiva() override;
    void criaPasta(const QStringList& abas) override { real_->criaPasta(abas); }
    void salvaCopia(const QString& caminho) override { real_->salvaCopia(caminho); }

private:
    std::unique_ptr<Planilha> real_;
    Observacao& obs_;
};
