#include "SomasAnexo.h"

#include "dataset.h"
#include "sqldb.h"

#include <stdexcept>

bool SomasAnexo::porLinha = false;

SomasAnexo::SomasAnexo(SqlConnection& conexao) : conexao_(conexao) {}
SomasAnexo::~SomasAnexo() = default;

int SomasAnexo::fonte(const FonteSoma& f)
{
    fontes_.push_back(f);
    return int(fontes_.size()) - 1;
}

int SomasAnexo::pede(int fonte, const QString& condicao, int mesDe, int mesAte)
{
    if (fonte < 0 || fonte >= int(fontes_.size()))
        throw std::out_of_range("Fonte de somas inexistente");
    pedidos_.push_back({fonte, condicao, mesDe, mesAte, std::nullopt, false});
    return int(pedidos_.size()) - 1;
}

QString SomasAnexo::textoPorLinha(const FonteSoma& f, const QString& condicao, int mesDe, int mesAte)
{
    QString s = f.modelo;
    s.replace(QStringLiteral("{C}"), condicao);
    s.replace(QStringLiteral("{DE}"), QString::number(mesDe));
    s.replace(QStringLiteral("{ATE}"), QString::number(mesAte));
    return s;
}

void SomasAnexo::executa()
{
    executaPorLinha();
}

void SomasAnexo::executaPorLinha()
{
    ClientDataSet aux;
    aux.setConnection(&conexao_);
    for (Pedido& p : pedidos_) {
        if (p.respondido)
            continue;
        const QString sql = textoPorLinha(fontes_[size_t(p.fonte)], p.condicao, p.de, p.ate);
        if (aoConsultar)
            aoConsultar(sql);
        aux.close();
        aux.setCommandText(sql);
        aux.open();
        std::optional<Money> r;
        if (!aux.isEmpty() && aux.fieldCount() > 0) {
            const Value v = aux.field(0).value();
            if (!v.isNull())
                r = v.toMoney();
        }
        aux.close();
        p.resposta = r;
        p.respondido = true;
    }
}

Money SomasAnexo::valor(int pedido) const
{
    const Pedido& p = pedidos_.at(size_t(pedido));
    if (!p.respondido)
        throw std::logic_error("Soma pedida e ainda não calculada");
    return p.resposta.value_or(Money());
}

bool SomasAnexo::nulo(int pedido) const
{
    const Pedido& p = pedidos_.at(size_t(pedido));
    if (!p.respondido)
        throw std::logic_error("Soma pedida e ainda não calculada");
    return !p.resposta.has_value();
}

std::optional<Money> SomaUnica(ClientDataSet& aux, const QString& sql, const QString& campo)
{
    aux.close();
    aux.setCommandText(sql);
    aux.open();
    std::optional<Money> r;
    if (!aux.isEmpty()) {
        const Value v = aux.fieldByName(campo).value();
        if (!v.isNull())
            r = v.toMoney();
    }
    aux.close();
    return r;
}
