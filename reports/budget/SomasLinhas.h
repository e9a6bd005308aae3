#pragma once
// Per-line sums of an annex on top of SomasAnexo: a first pass over the
// lines asks for every sum a line needs (which field of the line it is
// added to), one run answers them all, a second pass adds each line's
// answers to its fields. Shared by the annexes whose lines add database
// sums of bimesters b down to 1 to the typed figures (1B, 2).
//
//   SomasLinhas s(dm->Conexao);
//   const int emp = s.fonte(fonteEmpenhos);
//   for each line:  s.pedeBimestres(linha, "EMPENHADO_BIM", emp, condicao, b);
//   s.executa();
//   for each line:  ds.edit(); s.acrescenta(ds, linha); ds.post();
#include "SomasAnexo.h"

#include <QString>
#include <map>
#include <vector>

class ClientDataSet;

class SomasLinhas {
public:
    explicit SomasLinhas(SqlConnection& conexao) : somas(conexao) {}

    SomasAnexo somas;

    int fonte(const FonteSoma& f) { return somas.fonte(f); }
    // The sum of `fonte` over months de..ate for `condicao`, to be added to
    // the field `campo` of line `linha` (any number the caller uses to name
    // its lines).
    void pede(int linha, const QString& campo, int fonte, const QString& condicao, int de = 0, int ate = 0);
    // The same for each bimester k = b down to 1 (months 2k-1..2k), added
    // to the field prefixoCampo + k.
    void pedeBimestres(int linha, const QString& prefixoCampo, int fonte, const QString& condicao, int b);
    void executa() { somas.executa(); }

    struct Parcela {
        QString campo;
        Money valor;
    };
    // The answers of one line, in the order they were asked for.
    std::vector<Parcela> parcelas(int linha) const;
    // Adds the answers of `linha` to the fields of the current row of `ds`
    // (already in edit state; a null field counts as zero).
    void acrescenta(ClientDataSet& ds, int linha) const;

private:
    std::map<int, std::vector<std::pair<QString, int>>> pedidos_;
};

// The chooser's reserve fragment (FiltroReserva: " " or the exclusion
// ending in "AND ") as a fixed filter of a FonteSoma: empty when reserve
// commitments are shown, the exclusion without its trailing AND otherwise.
// `antes` (a join condition, say) is put in front of it with AND.
QString FiltroFixoReserva(const QString& filtroReserva, const QString& antes = QString());

// Money value of a field of the current row, zero when null.
Money ValorCampo(ClientDataSet& ds, const QString& campo);
// Adds `valor` to a money field of the current row (in edit state).
void AcrescentaCampo(ClientDataSet& ds, const QString& campo, Money valor);
