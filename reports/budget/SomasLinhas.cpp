/*
 * Lets an annex ask, line by line, for sums that SomasAnexo computes in one run, and then add each
 * answer to the field it was asked for. pedidos_ keeps, per line, the field and the request index
 * that somas.pede returns; parcelas reads those back through somas.valor; acrescenta adds them to
 * the current row. The free helpers build a reserve filter and read and add money fields, with
 * null counted as zero.
 */
#include "SomasLinhas.h"

#include "dataset.h"

void SomasLinhas::pede(int linha, const QString& campo, int fonte, const QString& condicao, int de, int ate)
{
    // operator[] creates the line's list the first time it is used, and emplace_back keeps the
    // requests in the order they were asked.
    pedidos_[linha].emplace_back(campo, somas.pede(fonte, condicao, de, ate));
}

void SomasLinhas::pedeBimestres(int linha, const QString& prefixoCampo, int fonte, const QString& condicao, int b)
{
    // With b = 3 this asks for months 5..6 into prefixoCampo3, then 3..4 into prefixoCampo2, then
    // 1..2 into prefixoCampo1; b <= 0 asks for nothing.
    for (int k = b; k >= 1; --k)
        pede(linha, prefixoCampo + QString::number(k), fonte, condicao, 2 * k - 1, 2 * k);
}

std::vector<SomasLinhas::Parcela> SomasLinhas::parcelas(int linha) const
{
    std::vector<Parcela> r;
    const auto it = pedidos_.find(linha);
    // A line that never asked for anything gets an empty list, so acrescenta leaves its row
    // untouched.
    if (it == pedidos_.end())
        return r;
    for (const auto& [campo, pedido] : it->second)
        r.push_back({campo, somas.valor(pedido)});
    return r;
}

void SomasLinhas::acrescenta(ClientDataSet& ds, int linha) const
{
    for (const Parcela& p : parcelas(linha))
        AcrescentaCampo(ds, p.campo, p.valor);
}

QString FiltroFixoReserva(const QString& filtroReserva, const QString& antes)
{
    QString f = filtroReserva.trimmed();
    // "(X) AND " trims to "(X) AND", loses its last three letters and becomes "(X)"; the " " of
    // shown reserves trims to empty.
    if (f.endsWith(QLatin1String("AND"), Qt::CaseInsensitive))
        f = f.chopped(3).trimmed();
    if (antes.isEmpty())
        return f;
    // With antes "A.K=B.K" and f "(X)" the result is "A.K=B.K AND (X)"; an empty f returns antes
    // alone.
    return f.isEmpty() ? antes : antes + QStringLiteral(" AND ") + f;
}

Money ValorCampo(ClientDataSet& ds, const QString& campo)
{
    Field f = ds.fieldByName(campo);
    return f.isNull() ? Money() : f.asMoney();
}

void AcrescentaCampo(ClientDataSet& ds, const QString& campo, Money valor)
{
    // The field's current value is read first, so every call adds to what earlier calls put there.
    ds.fieldByName(campo).setAsMoney(ValorCampo(ds, campo) + valor);
}
