/*
 * Builds and refreshes the annex-2 file of expenses by function and sub-function.
 * AtualizaLinhasAnexo2 first copies the codes and captions from the budget into a local list
 * through the shared dm->cdsAux2. Then, inside AtualizaArquivo, it upserts one row per code, keyed
 * on SUBFUNCAO, followed by the "XX.XXX" totals row. CriaAnexo2 creates the file from Campos when
 * absent and then refreshes it.
 */
#include "f_Anexo2.h"

#include "Dados.h"
#include "f_Figura.h"
#include "funcoes.h"

using namespace figura;

namespace {

const char* const kArquivo = "NORVA_Anexo2.xml";

const LinhaSemTipo kTotais = {"XX.XXX", "99999", "TOTAIS:", "TI", ""};

// Functions and function/sub-function pairs used by the expense budget
// (functions beginning with 9 left out); the union returns them by code, each
// function right before its sub-functions.
const char* const kSqlFuncoes =
    "select a.funcao||'.'||A.SUBFUNCAO as Funcao,f.nome from desdis a left join tabsubfuncao f on "
    "f.subfuncao=a.subfuncao where not a.funcao is null and not a.funcao like '9%'UNION select "
    "CAST(a.funcao AS VARCHAR(6)),s.nome from desdis a left join tabfuncao s on s.funcao=a.funcao where not "
    "a.funcao is null and not a.funcao like '9%'";

std::vector<FieldDef> Campos()
{
    // SUBFUNCAO is 6 wide, the length of a "function.sub-function" code as the query builds it
    // with a two-character function.
    std::vector<FieldDef> c{Texto("FUNCAO", 2), Texto("SUBFUNCAO", 6), Texto("NOME", 45), Texto("TIPO", 2),
                            Moeda("DOTACAO_ANUAL"), Moeda("DOTACAO_ATUALIZADA")};
    for (int n = 1; n <= 6; ++n) {
        c.push_back({QStringLiteral("EMPENHADO_BIM%1").arg(n), FieldType::Money, 0});
        c.push_back({QStringLiteral("LIQUIDADO_BIM%1").arg(n), FieldType::Money, 0});
    }
    c.insert(c.end(), {Texto("TITULO", 2), Texto("ID", 5), Texto("FILTRO", kTamanhoFiltro)});
    return c;
}

} // namespace

void GravaLinhaAnexo2(ClientDataSet& ds, const QString& SubFuncao, const QString& Nome, const QString& Titulo,
                      const QString& Id, const QString& Filtro)
{
    EditaOuInclui(ds, QStringLiteral("SUBFUNCAO"), SubFuncao);
    // Example: "XX.XXX" gives FUNCAO "XX". A bare two-character function code is its own FUNCAO,
    // and it stays a distinct key from its sub-function rows.
    GravaTexto(ds, QStringLiteral("FUNCAO"), SubFuncao.left(2));
    GravaTexto(ds, QStringLiteral("SUBFUNCAO"), SubFuncao);
    GravaTexto(ds, QStringLiteral("NOME"), Nome);
    GravaTexto(ds, QStringLiteral("TITULO"), Titulo);
    GravaTexto(ds, QStringLiteral("ID"), Id);
    GravaTexto(ds, QStringLiteral("FILTRO"), Filtro);
    ds.post();
}

void AtualizaLinhasAnexo2(ClientDataSet& ds, const QString& pasta)
{
    // The functions are read before the file's lock is taken.
    std::vector<std::pair<QString, QString>> funcoes; // code, caption
    ClientDataSet& q = dm->cdsAux2;
    q.close();
    q.setCommandText(Txt(kSqlFuncoes));
    q.open();
    while (!q.eof()) {
        funcoes.emplace_back(q.fieldByName(QStringLiteral("FUNCAO")).asString(), q.fieldByName(QStringLiteral("NOME")).asString());
        q.next();
    }
    q.close();
    AtualizaArquivo(ds, Caminho(pasta, Txt(kArquivo)), [&] {
        int r = 0;
        for (const auto& [codigo, nome] : funcoes) {
            ++r;
            // A two-character code is a bare function and becomes a title row; a longer code
            // becomes a value row.
            const QString titulo = codigo.size() == 2 ? QStringLiteral("TI") : QStringLiteral("VA");
            // r*10 gives 10, 20, 30 in list order; the totals row keeps its fixed ID "99999".
            GravaLinhaAnexo2(ds, codigo, nome, titulo, ZerosEsquerda(QString::number(r * 10), 5), QString());
        }
        GravaLinhaAnexo2(ds, Txt(kTotais.codigo), Txt(kTotais.nome), Txt(kTotais.titulo), Txt(kTotais.id),
                         Txt(kTotais.filtro));
    });
}

void CriaAnexo2(ClientDataSet& ds, const QString& pasta)
{
    CriaSeAusente(ds, Caminho(pasta, Txt(kArquivo)), Campos());
    AtualizaLinhasAnexo2(ds, pasta);
}
