#include "SomasAnexo.h"

#include "CondicaoSql.h"

#include "dataset.h"
#include "sqldb.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <stdexcept>

bool SomasAnexo::porLinha = false;
// Firebird takes statements of up to 64 KB; the margin leaves room for the
// text's encoding on the wire.
int SomasAnexo::limiteTexto = 60000;
int SomasAnexo::limiteColunas = 250;

struct SomasAnexo::Fonte {
    bool lida = false;
    std::vector<condicao::Tabela> tabelas;
    std::vector<condicao::Analise> analises;
    QHash<QString, int> indice; // condition text -> its analysis
};

SomasAnexo::SomasAnexo(SqlConnection& conexao) : conexao_(conexao) {}
SomasAnexo::~SomasAnexo() = default;

int SomasAnexo::fonte(const FonteSoma& f)
{
    fontes_.push_back(f);
    estado_.push_back(std::make_unique<Fonte>());
    return int(fontes_.size()) - 1;
}

void SomasAnexo::defineOrigem(const QString& arquivo, const QString& linha)
{
    arquivo_ = arquivo;
    linha_ = linha;
}

SomasAnexo::Fonte& SomasAnexo::estado(int fonte)
{
    Fonte& e = *estado_[size_t(fonte)];
    if (e.lida)
        return e;
    const FonteSoma& f = fontes_[size_t(fonte)];
    QString from = f.tabelasCondicao;
    if (from.trimmed().isEmpty())
        from = f.tabelas;
    if (from.trimmed().isEmpty())
        from = condicao::fromDaConsulta(f.modelo);
    e.tabelas = condicao::tabelasDoFrom(from);
    if (e.tabelas.empty())
        throw std::logic_error(
            QStringLiteral("Fonte de somas sem tabelas reconhecíveis para conferir as condições: \"%1\"").arg(from).toStdString());
    condicao::preencheColunas(conexao_, e.tabelas);
    e.lida = true;
    return e;
}

int SomasAnexo::pede(int fonte, const QString& condicao, int mesDe, int mesAte)
{
    if (fonte < 0 || fonte >= int(fontes_.size()))
        throw std::out_of_range("Fonte de somas inexistente");
    Fonte& e = estado(fonte);
    int a = e.indice.value(condicao, -1);
    if (a < 0) {
        condicao::Analise an = condicao::analisa(condicao, e.tabelas);
        if (!an.valida) {
            const QString onde = arquivo_.isEmpty() ? QString()
                                 : linha_.isEmpty() ? QStringLiteral(" do arquivo %1").arg(arquivo_)
                                                    : QStringLiteral(" da linha %1 do arquivo %2").arg(linha_, arquivo_);
            throw CondicaoRecusada(QStringLiteral("A condição%1 não foi aceita: %2.\nCondição: %3\n"
                                                  "Nenhuma soma foi calculada.")
                                       .arg(onde, an.erro, condicao)
                                       .toStdString());
        }
        e.analises.push_back(std::move(an));
        a = int(e.analises.size()) - 1;
        e.indice.insert(condicao, a);
    }
    Pedido p{fonte, condicao, mesDe, mesAte, std::nullopt, false, a};
    pedidos_.push_back(p);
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

QString SomasAnexo::textoVarredura(const FonteSoma& f)
{
    QString s = QStringLiteral("select sum(%1) from %2").arg(f.medida, f.tabelas);
    if (!f.filtro.trimmed().isEmpty())
        s += QStringLiteral(" where ") + f.filtro;
    return s;
}

void SomasAnexo::executa()
{
    std::vector<int> pendentes;
    for (int i = 0; i < int(pedidos_.size()); ++i)
        if (!pedidos_[size_t(i)].respondido)
            pendentes.push_back(i);
    if (porLinha) {
        executaPorLinha(pendentes);
        return;
    }
    for (int f = 0; f < int(fontes_.size()); ++f) {
        const FonteSoma& fs = fontes_[size_t(f)];
        const Fonte& e = *estado_[size_t(f)];
        const bool agrupavel = !fs.tabelas.trimmed().isEmpty() && !fs.medida.trimmed().isEmpty();
        std::vector<int> agrupados, sozinhos;
        for (int i : pendentes) {
            const Pedido& p = pedidos_[size_t(i)];
            if (p.fonte != f)
                continue;
            const condicao::Analise& an = e.analises[size_t(p.analise)];
            // An OR outside parentheses would mix with the rest of the WHERE
            // of the line's own statement, and a BLOB cannot be grouped: such
            // a condition keeps its line's statement.
            bool sozinho = !agrupavel || an.ouForaDeParenteses;
            for (const auto& [t, c] : an.colunas()) {
                const condicao::Coluna* col = e.tabelas[size_t(t)].coluna(c);
                if (!col || col->blob)
                    sozinho = true;
            }
            (sozinho ? sozinhos : agrupados).push_back(i);
        }
        if (!agrupados.empty())
            executaAgrupado(f, agrupados);
        executaPorLinha(sozinhos);
    }
}

// One source's sums in grouped statements:
//
//   select sum(case when <line's condition over g> then g.s<period> end) as r0, ...
//   from (select <columns the conditions name> as k0.., <per period:
//           sum(case when extract(month from <mes>) between <de> and <ate> then <medida> end)> as s0..
//         from <tabelas> where <filtro> group by 1, 2, ..) g
//
// Each group holds rows that agree on every column a condition names, so a
// condition is true or false for all rows of a group alike, and the sum over
// the groups it selects is the sum over the rows it selects; a period with
// no row stays null, as the line's own statement gives. Text columns are
// grouped by their bytes (binary collation and length), so that rows that
// compare equal only under their collation or with trailing blanks keep
// their own group, and the conditions see them in their collation again.
void SomasAnexo::executaAgrupado(int fonte, const std::vector<int>& quais)
{
    const FonteSoma& f = fontes_[size_t(fonte)];
    const Fonte& e = *estado_[size_t(fonte)];
    const bool temMes = !f.mes.trimmed().isEmpty();

    std::vector<std::pair<int, QString>> colunas;
    QMap<std::pair<int, int>, int> periodos;
    std::vector<std::pair<int, int>> listaPeriodos;
    // Distinct sums: (analysis, period) -> requests answered by it.
    QMap<std::pair<int, int>, std::vector<int>> somas;
    std::vector<std::pair<int, int>> ordemSomas;
    for (int i : quais) {
        const Pedido& p = pedidos_[size_t(i)];
        for (const auto& c : e.analises[size_t(p.analise)].colunas())
            if (std::find(colunas.begin(), colunas.end(), c) == colunas.end())
                colunas.push_back(c);
        const std::pair<int, int> per = temMes ? std::make_pair(p.de, p.ate) : std::make_pair(0, 0);
        if (!periodos.contains(per)) {
            periodos.insert(per, int(listaPeriodos.size()));
            listaPeriodos.push_back(per);
        }
        const std::pair<int, int> chave{p.analise, periodos.value(per)};
        if (!somas.contains(chave))
            ordemSomas.push_back(chave);
        somas[chave].push_back(i);
    }

    auto nomeDaColuna = [&](const std::pair<int, QString>& c) {
        return e.tabelas[size_t(c.first)].qualificador() + QLatin1Char('.') + c.second;
    };
    QStringList selecao, grupos;
    for (int k = 0; k < int(colunas.size()); ++k) {
        const condicao::Coluna* col = e.tabelas[size_t(colunas[size_t(k)].first)].coluna(colunas[size_t(k)].second);
        const QString nome = nomeDaColuna(colunas[size_t(k)]);
        selecao << (col->colacao.isEmpty() ? nome : nome + QStringLiteral(" collate ") + col->conjunto) +
                       QStringLiteral(" as k%1").arg(k);
        grupos << QString::number(selecao.size());
        if (col->varchar) {
            selecao << QStringLiteral("octet_length(%1) as l%2").arg(nome).arg(k);
            grupos << QString::number(selecao.size());
        }
    }
    for (int q = 0; q < int(listaPeriodos.size()); ++q) {
        if (temMes)
            selecao << QStringLiteral("sum(case when extract(month from %1) between %2 and %3 then %4 end) as s%5")
                           .arg(f.mes)
                           .arg(listaPeriodos[size_t(q)].first)
                           .arg(listaPeriodos[size_t(q)].second)
                           .arg(f.medida)
                           .arg(q);
        else
            selecao << QStringLiteral("sum(%1) as s%2").arg(f.medida).arg(q);
    }
    QString interna = QStringLiteral("select ") + selecao.join(QStringLiteral(", ")) + QStringLiteral(" from ") + f.tabelas;
    if (!f.filtro.trimmed().isEmpty())
        interna += QStringLiteral(" where ") + f.filtro;
    interna += QStringLiteral(" group by ") + grupos.join(QStringLiteral(", "));
    const QString fim = QStringLiteral(" from (") + interna + QStringLiteral(") g");

    auto troca = [&](const condicao::Referencia& r) {
        const auto it = std::find(colunas.begin(), colunas.end(), std::make_pair(r.tabela, r.coluna));
        const int k = int(it - colunas.begin());
        const condicao::Coluna* col = e.tabelas[size_t(r.tabela)].coluna(r.coluna);
        return col->colacao.isEmpty() ? QStringLiteral("g.k%1").arg(k)
                                      : QStringLiteral("(g.k%1 collate %2)").arg(k).arg(col->colacao);
    };
    QHash<int, QString> condicoes;
    auto termo = [&](const std::pair<int, int>& soma, int coluna) {
        if (!condicoes.contains(soma.first)) {
            const Pedido& p = pedidos_[size_t(somas.value(soma).front())];
            condicoes.insert(soma.first, e.analises[size_t(soma.first)].reescreve(p.condicao, troca));
        }
        return QStringLiteral("sum(case when (%1) then g.s%2 end) as r%3").arg(condicoes.value(soma.first)).arg(soma.second).arg(coluna);
    };

    ClientDataSet aux;
    aux.setConnection(&conexao_);
    size_t proxima = 0;
    while (proxima < ordemSomas.size()) {
        QStringList termos;
        int bytes = int(fim.toUtf8().size()) + 8;
        size_t ate = proxima;
        while (ate < ordemSomas.size() && int(termos.size()) < limiteColunas) {
            const QString t = termo(ordemSomas[ate], int(termos.size()));
            const int tam = int(t.toUtf8().size()) + 2;
            if (!termos.isEmpty() && bytes + tam > limiteTexto)
                break;
            termos << t;
            bytes += tam;
            ++ate;
        }
        const QString sql = QStringLiteral("select ") + termos.join(QStringLiteral(", ")) + fim;
        if (aoConsultar)
            aoConsultar(sql);
        aux.close();
        aux.setCommandText(sql);
        aux.open();
        for (size_t j = proxima; j < ate; ++j) {
            std::optional<Money> r;
            if (!aux.isEmpty()) {
                const Value v = aux.field(int(j - proxima)).value();
                if (!v.isNull())
                    r = v.toMoney();
            }
            for (int i : somas.value(ordemSomas[j])) {
                pedidos_[size_t(i)].resposta = r;
                pedidos_[size_t(i)].respondido = true;
            }
        }
        aux.close();
        proxima = ate;
    }
}

void SomasAnexo::executaPorLinha(const std::vector<int>& quais)
{
    if (quais.empty())
        return;
    ClientDataSet aux;
    aux.setConnection(&conexao_);
    for (int i : quais) {
        Pedido& p = pedidos_[size_t(i)];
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
