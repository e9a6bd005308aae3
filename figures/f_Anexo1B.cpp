/*
 * Builds and refreshes the two annex-1B files, revenue and expense, which receive identical row
 * sets. CriaAnexo1B creates each file from its own schema when absent and refreshes it. Each
 * refresh runs GravaLinhas inside AtualizaArquivo, passing that file's row writer as a function
 * pointer. Both writers go through GravaLinhaCatalogo, keyed on the code column, and pass
 * std::nullopt for TIPO because the revenue schema has no TIPO field.
 */
#include "f_Anexo1B.h"

#include "Dados.h"
#include "f_Figura.h"
#include "funcoes.h"

using namespace figura;

namespace {

const char* const kReceita = "NORVA_Anexo1B_Receita.xml";
const char* const kDespesa = "NORVA_Anexo1B_Despesa.xml";

// Both files: the direct administration first, the entities (from the
// database) next, the totals last.
const LinhaSemTipo kAdmDireta = {"0100.00", "00010", "ADMINISTRAÇÃO DIRETA", "VA", ""};
const LinhaSemTipo kTotais = {"0900.00", "00100", "TOTAIS:", "TI", ""};

const char* const kSqlEmpresas = "SELECT EMPRESA, NOME FROM TABEMPRESA";

std::vector<FieldDef> CamposReceita()
{
    // RECEITA is 13 wide; the keys written here are "0100.00", "0900.00" and two-character entity
    // numbers.
    std::vector<FieldDef> c{Texto("RECEITA", 13), Texto("NOME", 45)};
    MoedaSeq(c, "ARRECADADA_BIM", 6);
    c.insert(c.end(), {Texto("TITULO", 2), Texto("ID", 5), Texto("FILTRO", kTamanhoFiltro)});
    return c;
}

std::vector<FieldDef> CamposDespesa()
{
    std::vector<FieldDef> c{Texto("DESPESA", 13), Texto("NOME", 45), Texto("TIPO", 2)};
    for (int n = 1; n <= 6; ++n) {
        c.push_back({QStringLiteral("EMPENHADO_BIM%1").arg(n), FieldType::Money, 0});
        c.push_back({QStringLiteral("LIQUIDADO_BIM%1").arg(n), FieldType::Money, 0});
    }
    c.insert(c.end(), {Texto("TITULO", 2), Texto("ID", 5), Texto("FILTRO", kTamanhoFiltro)});
    return c;
}

using Grava = void (*)(ClientDataSet&, const QString&, const QString&, const QString&, const QString&,
                       const QString&);

void Grava1(ClientDataSet& ds, Grava grava, const LinhaSemTipo& l)
{
    grava(ds, Txt(l.codigo), Txt(l.nome), Txt(l.titulo), Txt(l.id), Txt(l.filtro));
}

// Upserts the fixed rows and one row per entity, in the order the server
// returns the entities; the ID follows the entity's position.
void GravaLinhas(ClientDataSet& ds, Grava grava)
{
    Grava1(ds, grava, kAdmDireta);
    // cdsAux2 is a shared dataset on dm. It is closed before its command is replaced and closed
    // again after the loop. The query runs once per refresh, so CriaAnexo1B reads TABEMPRESA
    // twice.
    ClientDataSet& q = dm->cdsAux2;
    q.close();
    q.setCommandText(Txt(kSqlEmpresas));
    q.open();
    int r = 0;
    for (q.first(); !q.eof(); q.next()) {
        ++r;
        const QString codigo = ZerosEsquerda(q.fieldByName(QStringLiteral("EMPRESA")).asString(), 2);
        const QString nome = q.fieldByName(QStringLiteral("NOME")).asString();
        // r*10+10 numbers the entities 20, 30, 40 and so on in query order, following the
        // direct-administration row's "00010".
        const QString id = ZerosEsquerda(QString::number(r * 10 + 10), 5);
        grava(ds, codigo, nome, QStringLiteral("VA"), id, QString());
    }
    q.close();
    Grava1(ds, grava, kTotais);
}

} // namespace

void GravaLinhaAnexo1BReceita(ClientDataSet& ds, const QString& Receita, const QString& Nome, const QString& Titulo,
                              const QString& Id, const QString& Filtro)
{
    GravaLinhaCatalogo(ds, QStringLiteral("RECEITA"), Receita, Nome, std::nullopt, Titulo, Id, Filtro);
}

void GravaLinhaAnexo1BDespesa(ClientDataSet& ds, const QString& Despesa, const QString& Nome, const QString& Titulo,
                              const QString& Id, const QString& Filtro)
{
    GravaLinhaCatalogo(ds, QStringLiteral("DESPESA"), Despesa, Nome, std::nullopt, Titulo, Id, Filtro);
}

void AtualizaLinhasAnexo1BReceita(ClientDataSet& ds, const QString& pasta)
{
    AtualizaArquivo(ds, Caminho(pasta, Txt(kReceita)), [&] {
        GravaLinhas(ds, &GravaLinhaAnexo1BReceita);
    });
}

void AtualizaLinhasAnexo1BDespesa(ClientDataSet& ds, const QString& pasta)
{
    AtualizaArquivo(ds, Caminho(pasta, Txt(kDespesa)), [&] {
        GravaLinhas(ds, &GravaLinhaAnexo1BDespesa);
    });
}

void CriaAnexo1B(ClientDataSet& ds, const QString& pasta)
{
    // Each file is created and filled before the next is touched, because the same ds serves both.
    CriaSeAusente(ds, Caminho(pasta, Txt(kReceita)), CamposReceita());
    AtualizaLinhasAnexo1BReceita(ds, pasta);
    CriaSeAusente(ds, Caminho(pasta, Txt(kDespesa)), CamposDespesa());
    AtualizaLinhasAnexo1BDespesa(ds, pasta);
}
