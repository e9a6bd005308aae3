#include "SomasAnexo.h"

#include "CondicaoSql.h"

#include "dataset.h"
#include "sqldb.h"
#include "textoerro.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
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

struct SomasAnexo::Catalogo {
    QHash<QString, condicao::Tabela> tabelas; // by name: columns and key
    QHash<QString, qint64> linhas;            // by name: rows, counted up to one past the limit
};

// A table of at most this many rows is grouped by its primary key when the
// conditions name only its columns.
int SomasAnexo::linhasTabelaPequena = 5000;

namespace {

// "sum(case when extract(month from <mes>) between <de> and <ate> then <medida> end) as s<n>",
// or the plain sum when the source has no period.
QString somaDoPeriodo(const FonteSoma& f, const std::pair<int, int>& periodo, int n)
{
    if (f.mes.trimmed().isEmpty())
        return QStringLiteral("sum(%1) as s%2").arg(f.medida).arg(n);
    return QStringLiteral("sum(case when extract(month from %1) between %2 and %3 then %4 end) as s%5")
        .arg(f.mes)
        .arg(periodo.first)
        .arg(periodo.second)
        .arg(f.medida)
        .arg(n);
}

// Column `coluna` of the one row of an open sums statement: empty when
// there is no row or the sum is null.
std::optional<Money> somaDaColuna(ClientDataSet& aux, int coluna)
{
    if (aux.isEmpty())
        return std::nullopt;
    const Value v = aux.field(coluna).value();
    return v.isNull() ? std::nullopt : std::optional<Money>(v.toMoney());
}

// Gives the answer `r` to the requests `quais` of `pedidos`.
template <class Pedido>
void responde(std::vector<Pedido>& pedidos, const std::vector<int>& quais, const std::optional<Money>& r)
{
    for (int i : quais) {
        pedidos[size_t(i)].resposta = r;
        pedidos[size_t(i)].respondido = true;
    }
}
} // namespace

SomasAnexo::SomasAnexo(SqlConnection& conexao) : conexao_(conexao), catalogo_(std::make_unique<Catalogo>()) {}
SomasAnexo::~SomasAnexo() = default;

int SomasAnexo::fonte(const FonteSoma& f)
{
    fontes_.push_back(f);
    estado_.push_back(std::make_unique<Fonte>());
    return int(fontes_.size()) - 1;
}

void SomasAnexo::defineOrigem(const QString& arquivo, const QString& linha, int tamanhoCampo)
{
    arquivo_ = arquivo;
    linha_ = linha;
    tamanhoCampo_ = tamanhoCampo;
}

QString SomasAnexo::origem() const
{
    return arquivo_.isEmpty() ? QString()
           : linha_.isEmpty() ? QStringLiteral(" do arquivo %1").arg(arquivo_)
                              : QStringLiteral(" da linha %1 do arquivo %2").arg(linha_, arquivo_);
}

namespace {
// A condition as the messages quote it: a very long one is cut.
QString citacao(const QString& condicao)
{
    constexpr int kCitacao = 300;
    return condicao.size() <= kCitacao ? condicao : condicao.left(kCitacao) + QStringLiteral("...");
}

// The engine's refusal of the statement of a stored condition, said in
// Portuguese with the file and line the condition comes from; any other
// engine error (connection, file, lock, cancellation) as it came.
[[noreturn]] void relancaRecusaDoBanco(const SqlError& e, const QString& origem, const QString& condicao)
{
    if (!erros::erroDoComando(e.kind()))
        throw e;
    const QString detalhe = QString::fromStdString(e.what());
    throw SqlError(QStringLiteral("O banco de dados não conseguiu calcular a soma com a condição%1.\nCondição: %2\n%3")
                       .arg(origem, citacao(condicao),
                            detalhe.contains(QLatin1String("Detalhe: ")) ? detalhe : QStringLiteral("Detalhe: ") + detalhe)
                       .toStdString(),
                   e.code(), false, e.kind());
}

QString fromDaFonte(const FonteSoma& f)
{
    if (!f.tabelasCondicao.trimmed().isEmpty())
        return f.tabelasCondicao;
    if (!f.tabelas.trimmed().isEmpty())
        return f.tabelas;
    return condicao::fromDaConsulta(f.modelo);
}
} // namespace

// The tables a source's conditions may name, with their columns. The
// database's catalogue is read once for the tables of every source
// registered so far.
SomasAnexo::Fonte& SomasAnexo::estado(int fonte)
{
    Fonte& e = *estado_[size_t(fonte)];
    if (e.lida)
        return e;
    std::vector<condicao::Tabela> faltam;
    for (size_t i = 0; i < fontes_.size(); ++i) {
        if (estado_[i]->lida)
            continue;
        for (const condicao::Tabela& t : condicao::tabelasDoFrom(fromDaFonte(fontes_[i]))) {
            bool ja = catalogo_->tabelas.contains(t.nome);
            for (const condicao::Tabela& f : faltam)
                ja = ja || f.nome == t.nome;
            if (!ja)
                faltam.push_back(t);
        }
    }
    if (!faltam.empty()) {
        condicao::preencheColunas(conexao_, faltam);
        for (const condicao::Tabela& t : faltam)
            catalogo_->tabelas.insert(t.nome, t);
    }
    const QString from = fromDaFonte(fontes_[size_t(fonte)]);
    e.tabelas = condicao::tabelasDoFrom(from);
    if (e.tabelas.empty())
        throw std::logic_error(
            QStringLiteral("Fonte de somas sem tabelas reconhecíveis para conferir as condições: \"%1\"").arg(from).toStdString());
    for (condicao::Tabela& t : e.tabelas) {
        const condicao::Tabela& lida = catalogo_->tabelas[t.nome];
        t.colunas = lida.colunas;
        t.chave = lida.chave;
    }
    e.lida = true;
    return e;
}

int SomasAnexo::pede(int fonte, const QString& condicao, int mesDe, int mesAte)
{
    if (fonte < 0 || fonte >= int(fontes_.size()))
        throw std::out_of_range("Fonte de somas inexistente");
    auto recusa = [&](const QString& motivo) {
        throw CondicaoRecusada(QStringLiteral("A condição%1 não foi aceita: %2.\nCondição: %3\n"
                                              "O anexo não foi calculado.")
                                   .arg(origem(), motivo, citacao(condicao))
                                   .toStdString());
    };
    if (tamanhoCampo_ > 0 && condicao.size() > tamanhoCampo_)
        recusa(QStringLiteral("tem %1 caracteres, mais do que os %2 que o seu campo comporta").arg(condicao.size()).arg(tamanhoCampo_));
    Fonte& e = estado(fonte);
    int a = e.indice.value(condicao, -1);
    if (a < 0) {
        condicao::Analise an = condicao::analisa(condicao, e.tabelas);
        if (!an.valida)
            recusa(an.erro);
        e.analises.push_back(std::move(an));
        a = int(e.analises.size()) - 1;
        e.indice.insert(condicao, a);
    }
    Pedido p{fonte, condicao, mesDe, mesAte, std::nullopt, false, a, origem()};
    pedidos_.push_back(p);
    return int(pedidos_.size()) - 1;
}

QString SomasAnexo::textoPorLinha(const FonteSoma& f, const QString& condicao, int mesDe, int mesAte)
{
    QString s = f.modelo;
    s.replace(QStringLiteral("{C}"), QLatin1Char('(') + condicao + QLatin1Char(')'));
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
        std::vector<int> agrupados, porCondicao, sozinhos;
        for (int i : pendentes) {
            const Pedido& p = pedidos_[size_t(i)];
            if (p.fonte != f)
                continue;
            const condicao::Analise& an = e.analises[size_t(p.analise)];
            // A BLOB cannot be grouped: its condition's periods are summed
            // together, in one statement of its own.
            bool sozinho = !agrupavel;
            bool blob = false;
            for (const auto& [t, c] : an.colunas()) {
                const condicao::Coluna* col = e.tabelas[size_t(t)].coluna(c);
                if (!col)
                    sozinho = true;
                else if (col->blob)
                    blob = true;
            }
            (sozinho ? sozinhos : blob ? porCondicao : agrupados).push_back(i);
        }
        if (!agrupados.empty()) {
            try {
                executaAgrupado(f, agrupados);
            } catch (const SqlError& erro) {
                // A grouped statement holds many lines' conditions: the
                // lines' own statements answer them and name the one the
                // engine refuses.
                if (!erros::erroDoComando(erro.kind()))
                    throw;
                executaPorLinha(agrupados);
            }
        }
        executaPorCondicao(f, porCondicao);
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
// When the conditions name only columns of small tables with primary keys,
// the groups are the rows of the largest of them (group by its key; the
// columns come out through max(), one row per group, unchanged), the other
// tables' rows checked to be one per group. The inner WHERE keeps only the
// rows some condition of the statement selects (a source that gives
// `tabelasPelaChave` selects them in its join instead, and the rows the LEFT
// JOINs add, without `medida`, add to no sum).
//
// Each group holds rows that agree on every column a condition names, so a
// condition is true or false for all rows of a group alike, and the sum over
// the groups it selects is the sum over the rows it selects; a period with
// no row stays null, as the line's own statement gives. Text columns are
// grouped by their bytes (binary collation and length), so that rows that
// compare equal only under their collation or with trailing blanks keep
// their own group, and the conditions see them in their collation again.
void SomasAnexo::executaAgrupado(int fonte, const std::vector<int>& quais, bool porChaves)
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
    // When every column named belongs to small tables with primary keys
    // (the budget lines and entities that receipts are joined to), the rows
    // are grouped by the key of one of them, the one with most rows: one
    // group per row of that table, which the engine finds in key order
    // without sorting the source's rows. The other tables' rows must then be
    // one per group (joined through the first one's columns, as an entity
    // through its budget line); the statement counts the groups where that
    // fails (key not constant, or present in only some rows), and such a
    // source is grouped again by the columns themselves. Otherwise the rows
    // are grouped (sorted) by the columns themselves.
    int porChave = -1;
    std::vector<int> outras; // the other tables named, checked per group
    if (porChaves && !colunas.empty()) {
        std::vector<int> nomeadas;
        for (const auto& c : colunas)
            if (std::find(nomeadas.begin(), nomeadas.end(), c.first) == nomeadas.end())
                nomeadas.push_back(c.first);
        bool todas = true;
        qint64 maior = -1;
        for (int t : nomeadas) {
            const condicao::Tabela& tab = e.tabelas[size_t(t)];
            if (tab.chave.isEmpty()) {
                todas = false;
                break;
            }
            if (!catalogo_->linhas.contains(tab.nome)) {
                const Value n = conexao_.selectValue(
                    QStringLiteral("select count(*) from (select 1 as x from %1 rows %2)").arg(tab.nome).arg(linhasTabelaPequena + 1));
                catalogo_->linhas.insert(tab.nome, n.toInt64());
            }
            const qint64 n = catalogo_->linhas.value(tab.nome);
            if (n > linhasTabelaPequena) {
                todas = false;
                break;
            }
            if (n > maior) {
                maior = n;
                porChave = t;
            }
        }
        if (!todas)
            porChave = -1;
        for (int t : nomeadas)
            if (porChave >= 0 && t != porChave)
                outras.push_back(t);
    }

    // Grouped by a small table's key, a source that says how its measured
    // rows are reached from that table's rows sums them line by line.
    if (porChave >= 0 && executaEmBloco(fonte, quais, colunas))
        return;

    QStringList selecao, grupos, conferencia;
    if (porChave >= 0) {
        const condicao::Tabela& tab = e.tabelas[size_t(porChave)];
        for (int k = 0; k < int(colunas.size()); ++k)
            selecao << QStringLiteral("max(%1) as k%2").arg(nomeDaColuna(colunas[size_t(k)])).arg(k);
        for (const QString& c : tab.chave)
            grupos << tab.qualificador() + QLatin1Char('.') + c;
        if (!outras.empty())
            selecao << QStringLiteral("count(*) as nt");
        int j = 0;
        for (int t : outras) {
            const condicao::Tabela& o = e.tabelas[size_t(t)];
            for (const QString& c : o.chave) {
                const QString nome = o.qualificador() + QLatin1Char('.') + c;
                selecao << QStringLiteral("min(%1) as a%2, max(%1) as b%2, count(%1) as n%2").arg(nome).arg(j);
                conferencia << QStringLiteral("g.n%1 = 0 or (g.n%1 = g.nt and g.a%1 = g.b%1)").arg(j);
                ++j;
            }
        }
    }
    for (int k = 0; porChave < 0 && k < int(colunas.size()); ++k) {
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
    // Each statement reads only the rows that at least one of its conditions
    // selects (the conditions as written, in the WHERE): a row no condition
    // selects adds to no sum, and the engine can skip the big table's rows of
    // the groups no condition wants.
    // Grouped by a small table's key, a source that says how its rows are
    // reached from that table selects them there, in the join that brings
    // in the rest ("{C}"), and keeps only its fixed filter in the WHERE.
    const bool pelaChave = porChave >= 0 && !f.tabelasPelaChave.trimmed().isEmpty();
    // A row dated outside every period asked for adds to no sum: when the
    // periods leave months of the year out (a bimester early in the year),
    // rows grouped by their columns are kept only from the first period's
    // start to the last one's end, and the engine sorts fewer of them. (Rows
    // grouped by a small table's key are reached through it in key order,
    // sorting nothing; the same filter there makes the engine read the big
    // table whole and sort it instead.)
    QString meses;
    if (temMes && porChave < 0) {
        int de = 12, ate = 1;
        for (const auto& per : listaPeriodos) {
            de = std::min(de, per.first);
            ate = std::max(ate, per.second);
        }
        if (de > 1 || ate < 12)
            meses = QStringLiteral("extract(month from %1) between %2 and %3").arg(f.mes).arg(de).arg(ate);
    }
    // Grouped by columns of other tables, the measured table can be summed
    // per value of its joining column first (see FonteSoma::tabelaMedida).
    QString tabelas = f.tabelas;
    const QString somada = porChave < 0 ? tabelasComMedidaSomada(fonte, colunas, listaPeriodos, meses, tabelas) : QString();
    const bool medidaSomada = !somada.isEmpty();
    for (int q = 0; q < int(listaPeriodos.size()); ++q)
        selecao << (medidaSomada ? QStringLiteral("sum(%1.s%2) as s%2").arg(somada).arg(q) : somaDoPeriodo(f, listaPeriodos[size_t(q)], q));
    QString filtro = f.filtro.trimmed();
    if (!meses.isEmpty() && !medidaSomada)
        filtro = filtro.isEmpty() ? meses : QStringLiteral("(") + filtro + QStringLiteral(") and ") + meses;
    const bool temFiltro = !filtro.isEmpty();
    const QString inicioInterna = QStringLiteral(" from (select ") + selecao.join(QStringLiteral(", ")) + QStringLiteral(" from ");
    const QString fimInterna = QStringLiteral(" group by ") + grupos.join(QStringLiteral(", ")) + QStringLiteral(") g");
    auto interna = [&](const QString& selecionam) {
        if (pelaChave) {
            QString from = f.tabelasPelaChave;
            from.replace(QStringLiteral("{C}"), QStringLiteral("(") + selecionam + QStringLiteral(")"));
            return inicioInterna + from + (temFiltro ? QStringLiteral(" where (") + filtro + QStringLiteral(")") : QString()) +
                   fimInterna;
        }
        return inicioInterna + tabelas + QStringLiteral(" where ") +
               (temFiltro ? QStringLiteral("(") + filtro + QStringLiteral(") and ") : QString()) + QStringLiteral("(") + selecionam +
               QStringLiteral(")") + fimInterna;
    };
    auto comoEscrita = [&](int analise, const QString& condicao) {
        return e.analises[size_t(analise)].reescreve(
            condicao, [&](const condicao::Referencia& r) { return condicao.mid(r.inicio, r.fim - r.inicio); });
    };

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
    const QString confere = conferencia.isEmpty() ? QString()
                            : QStringLiteral("sum(case when (%1) then 0 else 1 end) as v").arg(conferencia.join(QStringLiteral(") and (")));
    size_t proxima = 0;
    while (proxima < ordemSomas.size()) {
        QStringList termos, selecionam;
        QSet<int> jaNoFiltro;
        int bytes = int(interna(QString()).toUtf8().size()) + 12 + int(confere.toUtf8().size()) + 2;
        size_t ate = proxima;
        while (ate < ordemSomas.size() && int(termos.size()) < limiteColunas) {
            const QString t = termo(ordemSomas[ate], int(termos.size()));
            const int analise = ordemSomas[ate].first;
            QString escrita;
            if (!jaNoFiltro.contains(analise))
                escrita = comoEscrita(analise, pedidos_[size_t(somas.value(ordemSomas[ate]).front())].condicao);
            const int tam = int(t.toUtf8().size()) + 2 + (escrita.isEmpty() ? 0 : int(escrita.toUtf8().size()) + 8);
            if (!termos.isEmpty() && bytes + tam > limiteTexto)
                break;
            termos << t;
            if (!escrita.isEmpty()) {
                selecionam << escrita;
                jaNoFiltro.insert(analise);
            }
            bytes += tam;
            ++ate;
        }
        if (!confere.isEmpty())
            termos << confere;
        const QString sql = QStringLiteral("select ") + termos.join(QStringLiteral(", ")) +
                            interna(QStringLiteral("(") + selecionam.join(QStringLiteral(") or (")) + QStringLiteral(")"));
        if (aoConsultar)
            aoConsultar(sql);
        aux.close();
        aux.setCommandText(sql);
        aux.open();
        if (!conferencia.isEmpty() && !aux.isEmpty()) {
            const Value v = aux.field(int(ate - proxima)).value();
            if (!v.isNull() && v.toInt64() > 0) {
                aux.close();
                executaAgrupado(fonte, quais, false);
                return;
            }
        }
        for (size_t j = proxima; j < ate; ++j)
            responde(pedidos_, somas.value(ordemSomas[j]), somaDaColuna(aux, int(j - proxima)));
        aux.close();
        proxima = ate;
    }
}

// One source's sums, grouped by a small table's key, line by line in
// procedural blocks:
//
//   execute block returns (r0 numeric(18,4), ...) as
//     declare c <type of the lines' key>; declare k0 <type of a named column>; ...
//     declare m integer; declare v numeric(18,4); declare s0 numeric(18,4); ...
//   begin
//     for select <key>, <columns named> from <tabelasDasLinhas> where (<conditions as written, or'ed>)
//         into :c, :k0, ... do
//     begin
//       s0 = null; ...
//       for select extract(month from <mes>), <medida> from <tabelaMedida> where <chaveMedida> = :c
//           into :m, :v do
//         if (v is not null) then begin if (m between <de> and <ate>) then s0 = coalesce(s0, 0) + v; ... end
//       if ((<condition over k0..>)) then if (s<period> is not null) then r0 = coalesce(r0, 0) + s<period>;
//       ...
//     end
//     suspend;
//   end
//
// Each row of the lines' tables meets the measured rows of its key as the
// join of `tabelas` makes them meet, a condition is true or not for the
// row alike, and a sum stays null until a value comes: the answers are
// those of the grouped statement. The amounts are added with four decimals
// (exactly, for the money columns of these databases).
bool SomasAnexo::executaEmBloco(int fonte, const std::vector<int>& quais, const std::vector<std::pair<int, QString>>& colunas)
{
    const FonteSoma& f = fontes_[size_t(fonte)];
    const Fonte& e = *estado_[size_t(fonte)];
    if (f.tabelasDasLinhas.trimmed().isEmpty() || f.chaveDasLinhas.trimmed().isEmpty() || f.tabelaMedida.trimmed().isEmpty() ||
        f.chaveMedida.trimmed().isEmpty() || !f.filtro.trimmed().isEmpty() || f.medida.trimmed().isEmpty())
        return false;
    // The tables of the lines, with the one the key belongs to.
    const std::vector<condicao::Tabela> dasLinhas = condicao::tabelasDoFrom(f.tabelasDasLinhas);
    auto tabelaDe = [&](const QString& qualificador) -> const condicao::Tabela* {
        for (const condicao::Tabela& t : dasLinhas)
            if (t.qualificador().compare(qualificador, Qt::CaseInsensitive) == 0)
                return &t;
        return nullptr;
    };
    const QString chave = f.chaveDasLinhas.trimmed();
    const int ponto = chave.indexOf(QLatin1Char('.'));
    const condicao::Tabela* daChave = ponto > 0 ? tabelaDe(chave.left(ponto)) : nullptr;
    if (!daChave)
        return false;
    for (const auto& c : colunas)
        if (!tabelaDe(e.tabelas[size_t(c.first)].qualificador()))
            return false;

    const bool temMes = !f.mes.trimmed().isEmpty();
    // Distinct sums (analysis, period), in the order asked.
    std::vector<std::pair<int, int>> periodosDe; // per request: its period
    std::vector<std::pair<int, std::pair<int, int>>> ordem;
    QMap<std::pair<int, std::pair<int, int>>, std::vector<int>> somas;
    for (int i : quais) {
        const Pedido& p = pedidos_[size_t(i)];
        const std::pair<int, int> per = temMes ? std::make_pair(p.de, p.ate) : std::make_pair(0, 12);
        const auto k = std::make_pair(p.analise, per);
        if (!somas.contains(k))
            ordem.push_back(k);
        somas[k].push_back(i);
    }
    auto variavel = [&](const std::pair<int, QString>& c) {
        const int k = int(std::find(colunas.begin(), colunas.end(), c) - colunas.begin());
        return QStringLiteral("K%1").arg(k);
    };
    auto troca = [&](const condicao::Referencia& r) {
        const QString v = variavel({r.tabela, r.coluna});
        const condicao::Coluna* col = e.tabelas[size_t(r.tabela)].coluna(r.coluna);
        return col->colacao.isEmpty() ? v : QStringLiteral("(%1 collate %2)").arg(v, col->colacao);
    };
    QStringList declaracoes;
    declaracoes << QStringLiteral("declare C type of column %1.%2;").arg(daChave->nome, chave.mid(ponto + 1).trimmed().toUpper());
    QStringList colunasDasLinhas{chave}, variaveis{QStringLiteral(":C")};
    for (const auto& c : colunas) {
        declaracoes << QStringLiteral("declare %1 type of column %2.%3;").arg(variavel(c), e.tabelas[size_t(c.first)].nome, c.second);
        colunasDasLinhas << e.tabelas[size_t(c.first)].qualificador() + QLatin1Char('.') + c.second;
        variaveis << QLatin1Char(':') + variavel(c);
    }
    declaracoes << QStringLiteral("declare M integer;") << QStringLiteral("declare V numeric(18,4);");
    const QString mes = temMes ? QStringLiteral("extract(month from %1)").arg(f.mes) : QStringLiteral("0");

    ClientDataSet aux;
    aux.setConnection(&conexao_);
    size_t proxima = 0;
    while (proxima < ordem.size()) {
        // As many sums as fit in one statement.
        QStringList termos, selecionam;
        QSet<int> jaNoFiltro;
        std::vector<std::pair<int, int>> periodos;
        int bytes = 3000;
        size_t ate = proxima;
        QHash<int, QString> condicoes;
        while (ate < ordem.size() && int(ate - proxima) < limiteColunas) {
            const auto& [analise, per] = ordem[ate];
            const Pedido& p = pedidos_[size_t(somas.value(ordem[ate]).front())];
            if (!condicoes.contains(analise))
                condicoes.insert(analise, e.analises[size_t(analise)].reescreve(p.condicao, troca));
            int q = int(std::find(periodos.begin(), periodos.end(), per) - periodos.begin());
            const QString termo = QStringLiteral("if ((%1)) then if (S%2 is not null) then R%3 = coalesce(R%3, 0) + S%2;")
                                      .arg(condicoes.value(analise), QString::number(q), QString::number(ate - proxima));
            QString escrita;
            if (!jaNoFiltro.contains(analise))
                escrita = e.analises[size_t(analise)].reescreve(
                    p.condicao, [&](const condicao::Referencia& r) { return p.condicao.mid(r.inicio, r.fim - r.inicio); });
            const int tam = int(termo.toUtf8().size()) + 120 + (escrita.isEmpty() ? 0 : int(escrita.toUtf8().size()) + 8);
            if (!termos.isEmpty() && bytes + tam > limiteTexto)
                break;
            if (q == int(periodos.size()))
                periodos.push_back(per);
            termos << termo;
            if (!escrita.isEmpty()) {
                selecionam << escrita;
                jaNoFiltro.insert(analise);
            }
            bytes += tam;
            ++ate;
        }
        const int n = int(ate - proxima);
        QStringList retorno, zera, acumula;
        for (int j = 0; j < n; ++j)
            retorno << QStringLiteral("R%1 numeric(18,4)").arg(j);
        QStringList decl = declaracoes;
        // Months of disjoint periods are told apart by one chain of tests.
        std::vector<std::pair<int, int>> ordenados = periodos;
        std::sort(ordenados.begin(), ordenados.end());
        bool disjuntos = true;
        for (size_t q = 1; q < ordenados.size(); ++q)
            disjuntos = disjuntos && ordenados[q].first > ordenados[q - 1].second;
        for (int q = 0; q < int(periodos.size()); ++q) {
            decl << QStringLiteral("declare S%1 numeric(18,4);").arg(q);
            zera << QStringLiteral("S%1 = null;").arg(q);
            const auto& [de, fim] = periodos[size_t(q)];
            acumula << QStringLiteral("if (M between %1 and %2) then S%3 = coalesce(S%3, 0) + V;").arg(de).arg(fim).arg(q);
        }
        const QString sql =
            QStringLiteral("execute block returns (") + retorno.join(QStringLiteral(", ")) + QStringLiteral(") as ") +
            decl.join(QLatin1Char(' ')) + QStringLiteral(" begin for select ") + colunasDasLinhas.join(QStringLiteral(", ")) +
            QStringLiteral(" from ") + f.tabelasDasLinhas + QStringLiteral(" where (") + selecionam.join(QStringLiteral(") or (")) +
            QStringLiteral(") into ") + variaveis.join(QStringLiteral(", ")) + QStringLiteral(" do begin ") + zera.join(QLatin1Char(' ')) +
            QStringLiteral(" for select ") + mes + QStringLiteral(", ") + f.medida + QStringLiteral(" from ") + f.tabelaMedida +
            QStringLiteral(" where ") + f.chaveMedida + QStringLiteral(" = :C into :M, :V do if (V is not null) then begin ") +
            acumula.join(disjuntos ? QStringLiteral(" else ") : QStringLiteral(" ")) + QStringLiteral(" end ") +
            termos.join(QLatin1Char(' ')) + QStringLiteral(" end suspend; end");
        if (aoConsultar)
            aoConsultar(sql);
        aux.close();
        aux.setCommandText(sql);
        aux.open();
        for (size_t j = proxima; j < ate; ++j)
            responde(pedidos_, somas.value(ordem[j]), somaDaColuna(aux, int(j - proxima)));
        aux.close();
        proxima = ate;
    }
    return true;
}

// Puts in `tabelas` (the source's FROM text) its measured table summed per
// value of its joining column, for the statements grouped by `colunas` (the
// columns the conditions name) with the sums of `periodos`, only the rows
// `meses` keeps, and returns that table's alias; returns nothing and leaves
// `tabelas` alone when the source says no such table or a condition names
// one of its columns.
QString SomasAnexo::tabelasComMedidaSomada(int fonte, const std::vector<std::pair<int, QString>>& colunas,
                                           const std::vector<std::pair<int, int>>& periodos, const QString& meses,
                                           QString& tabelas) const
{
    const FonteSoma& f = fontes_[size_t(fonte)];
    const std::vector<condicao::Tabela> medida = condicao::tabelasDoFrom(f.tabelaMedida);
    if (medida.size() != 1 || medida.front().apelido.isEmpty() || f.chaveMedida.trimmed().isEmpty())
        return QString();
    const condicao::Tabela& m = medida.front();
    const Fonte& e = *estado_[size_t(fonte)];
    for (const auto& c : colunas)
        if (e.tabelas[size_t(c.first)].nome == m.nome && e.tabelas[size_t(c.first)].apelido == m.apelido)
            return QString();
    const QRegularExpression naLista(QStringLiteral("\\b%1\\s+%2\\b").arg(QRegularExpression::escape(m.nome), QRegularExpression::escape(m.apelido)),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch achada = naLista.match(tabelas);
    if (!achada.hasMatch())
        return QString();
    QStringList somas;
    for (int q = 0; q < int(periodos.size()); ++q)
        somas << somaDoPeriodo(f, periodos[size_t(q)], q);
    const QString somada = QStringLiteral("(select ") + f.chaveMedida + QStringLiteral(", ") + somas.join(QStringLiteral(", ")) +
                           QStringLiteral(" from ") + f.tabelaMedida +
                           (meses.isEmpty() ? QString() : QStringLiteral(" where ") + meses) + QStringLiteral(" group by ") +
                           f.chaveMedida + QStringLiteral(") ") + m.apelido.toLower();
    tabelas.replace(achada.capturedStart(), achada.capturedLength(), somada);
    return m.apelido.toLower();
}

// The requests of one condition in one statement, a sum per period:
//
//   select sum(case when extract(month from <mes>) between <de> and <ate> then <medida> end) as s0, ...
//   from <tabelas> where (<filtro>) and (<condition, BLOB comparisons last>)
//
// The rows are those of the line's own statement (its condition has no OR
// outside parentheses), and a period with no row stays null as there.
void SomasAnexo::executaPorCondicao(int fonte, const std::vector<int>& quais)
{
    if (quais.empty())
        return;
    const FonteSoma& f = fontes_[size_t(fonte)];
    const bool temMes = !f.mes.trimmed().isEmpty();
    std::vector<int> analises;
    for (int i : quais)
        if (std::find(analises.begin(), analises.end(), pedidos_[size_t(i)].analise) == analises.end())
            analises.push_back(pedidos_[size_t(i)].analise);
    ClientDataSet aux;
    aux.setConnection(&conexao_);
    for (int a : analises) {
        std::vector<std::pair<int, int>> periodos;
        std::vector<int> daCondicao;
        for (int i : quais) {
            const Pedido& p = pedidos_[size_t(i)];
            if (p.analise != a)
                continue;
            daCondicao.push_back(i);
            const std::pair<int, int> per = temMes ? std::make_pair(p.de, p.ate) : std::make_pair(0, 0);
            if (std::find(periodos.begin(), periodos.end(), per) == periodos.end())
                periodos.push_back(per);
        }
        const Pedido& primeiro = pedidos_[size_t(daCondicao.front())];
        const condicao::Analise& an = estado_[size_t(fonte)]->analises[size_t(a)];
        const QString comoEscrita = primeiro.condicao.mid(an.inicio).trimmed();
        for (size_t inicio = 0; inicio < periodos.size(); inicio += size_t(limiteColunas)) {
            const size_t fim = std::min(periodos.size(), inicio + size_t(limiteColunas));
            QStringList selecao;
            for (size_t q = inicio; q < fim; ++q)
                selecao << somaDoPeriodo(f, periodos[q], int(q - inicio));
            QString inicioSql = QStringLiteral("select ") + selecao.join(QStringLiteral(", ")) + QStringLiteral(" from ") + f.tabelas +
                                QStringLiteral(" where ");
            if (!f.filtro.trimmed().isEmpty())
                inicioSql += QStringLiteral("(") + f.filtro + QStringLiteral(") and ");
            // The BLOB is read only for the rows the other comparisons leave
            // open. Should the engine refuse that order (a comparison it now
            // meets on more rows), the condition goes as written.
            auto sql = [&](const QString& c) { return inicioSql + QStringLiteral("(") + c + QStringLiteral(")"); };
            if (!abreSoma(aux, sql(an.blobPorUltimo), primeiro, an.blobPorUltimo != comoEscrita))
                abreSoma(aux, sql(comoEscrita), primeiro);
            for (int i : daCondicao) {
                Pedido& p = pedidos_[size_t(i)];
                const std::pair<int, int> per = temMes ? std::make_pair(p.de, p.ate) : std::make_pair(0, 0);
                const size_t q = size_t(std::find(periodos.begin(), periodos.end(), per) - periodos.begin());
                if (q < inicio || q >= fim)
                    continue;
                std::optional<Money> r;
                if (!aux.isEmpty()) {
                    const Value v = aux.field(int(q - inicio)).value();
                    if (!v.isNull())
                        r = v.toMoney();
                }
                p.resposta = r;
                p.respondido = true;
            }
            aux.close();
        }
    }
}

bool SomasAnexo::abreSoma(ClientDataSet& aux, const QString& sql, const Pedido& p, bool haOutraForma)
{
    if (aoConsultar)
        aoConsultar(sql);
    aux.close();
    aux.setCommandText(sql);
    try {
        aux.open();
        return true;
    } catch (const SqlError& e) {
        if (haOutraForma && erros::erroDoComando(e.kind()))
            return false;
        relancaRecusaDoBanco(e, p.origem, p.condicao);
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
        const condicao::Analise& an = estado_[size_t(p.fonte)]->analises[size_t(p.analise)];
        abreSoma(aux, textoPorLinha(fontes_[size_t(p.fonte)], p.condicao.mid(an.inicio).trimmed(), p.de, p.ate), p);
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
