/*
 * Builds and refreshes the personnel-expense annex file. CriaAnexo10 creates NORVA_ANX10.XML from
 * the Campos schema when it is absent, then AtualizaLinhasAnexo10 upserts each kLinhas entry
 * through GravaLinhaAnexo10 inside AtualizaArquivo. Rows are matched by ID, so rerunning the
 * refresh rewrites captions, kinds, order numbers and filters in place instead of adding rows.
 * Only those descriptive columns are written here; the VALOR series and TOTAL are never set by
 * this code.
 */
#include "f_Anexo10.h"

#include "f_Figura.h"

using namespace figura;

namespace {

const char* const kArquivo = "NORVA_ANX10.XML";

// One fixed row: id is both the upsert key and the ID column, and seq fills SEQ.
struct LinhaAnx10 {
    const char* id;
    int seq;
    const char* nome;
    const char* titulo;
    const char* filtro;
};

// ID, SEQ, caption, kind, SQL fragment ("H." = commitment rows, DESDIS = budget
// lines; the "VC" row's fragment goes into the revenue query). The subtotal of
// the inactive-staff block is "00044", looked up under that ID.
const LinhaAnx10 kLinhas[] = {
    {"00010", 1, "DESPESAS COM PESSOAL", "TI", "H.CATEGORIA='0' "},
    {"00020", 2, "  Despesas com Pessoal Ativo", "VA", "H.CATEC LIKE '3.1.__.11%'"},
    {"00030", 3, "  Mão de Obra Terceirizada", "VA", "H.CATEC LIKE '3.1.__.34%'"},
    {"00040", 4, "  Encargos Sociais", "VA", "H.CATEC LIKE '3.1.__.13%'"},
    {"00050", 5, "  Inativos", "VA", "H.CATEC LIKE '3.1.__.01%'"},
    {"00060", 6, "  Pensionistas", "VA", "H.CATEC LIKE '3.1.__.03%'"},
    {"00070", 7, "  Salário Família", "VA", "H.CATEC LIKE '3.1.__.09%'"},
    {"00080", 8, "  Setenças Judiciais do Período", "VA", "H.CATEC LIKE '3.1.__.91%' AND (H.TIPO <> 'DJ' OR H.TIPO IS NULL)"},
    {"00090", 9, "  Outras Despesas c/Pessoal(e PASEP)", "VA", "((H.CATEC LIKE '3.1%' AND H.ELEMENTO NOT IN ('11','34','13','01','03','09') AND NOT (H.CATEC LIKE '3.1.__.91%' AND (H.TIPO <> 'DJ' OR H.TIPO IS NULL))) OR (UPPER(CAST(SUBSTRING(PRODU FROM 1 FOR 250) AS VARCHAR(250))) LIKE '%PASEP%' AND H.ELEMENTO=47))"},
    {"00100", 10, " SubTotal", "TI", ""},
    {"00110", 11, "(-) DEDUÇÕES", "TI", ""},
    {"00120", 12, "  Indenização por Demissão", "VA", "H.CATEC LIKE '3.1.__.94%' AND H.TIPO='ID'"},
    {"00130", 13, "  Incentivos a Demissão Voluntária", "VA", "H.CATEC LIKE '3.1.__.94%' AND H.TIPO='DV'"},
    {"00140", 14, "  Decisão Judicial de Compet. Anterior", "VA", "H.CATEC LIKE '3.1.__.91%' AND H.TIPO='DJ'"},
    {"00150", 15, "  Inativos e Pensionistas(Custeio Recursos Espec.)", "VA", "(H.CATEC LIKE '3.1.__.01%' OR H.CATEC LIKE '3.1.__.03%' ) AND DESDIS.TIPO='PR'"},
    {"00160", 16, " SubTotal", "TI", ""},
    {"00170", 20, "TOTAL", "TI", ""},
    {"00180", 30, "DESPESAS C/ PESSOAL INAT. E PENSIONISTA", "TI", ""},
    {"00190", 31, "  Despesas com Pessoal Inativo", "VA", "H.CATEC LIKE '3.1.__.01%' AND DESDIS.TIPO='PR'"},
    {"00200", 32, "  Despesas com Pensionistas", "VA", "H.CATEC LIKE '3.1.__.03%' AND DESDIS.TIPO='PR'"},
    {"00210", 33, "  Outros benefícios e Desp. com Inativos", "VA", "H.CATEC LIKE '3.1.__.05%' AND DESDIS.TIPO='PR'"},
    {"00044", 34, " SubTotal", "TI", ""},
    {"00230", 35, "(-) DEDUÇÕES", "TI", ""},
    {"00240", 36, "  Contribuições de Segurados", "VC", "AND (CODRE LIKE '1210.29.07%' OR (CODRE LIKE '12%' AND (TIPO='CS' OR TIPO='CP' OR TIPO='CI')))"},
    {"00250", 37, "TOTAL DAS DESPESAS LÍQUIDAS", "TI", ""},
};

std::vector<FieldDef> Campos()
{
    // NOME is 55 wide, enough for the longest caption, the 50-character "Inativos e Pensionistas"
    // line. TITULO holds the two-letter kinds "TI", "VA" and "VC".
    std::vector<FieldDef> c{Texto("ID", 5), Texto("NOME", 55), Texto("TITULO", 2), Inteiro("SEQ")};
    MoedaSeq(c, "VALOR", 24);
    // FILTRO uses kTamanhoFiltroAnexo10 rather than the kTamanhoFiltro used by the other annexes,
    // and the "00090" fragment is the longest text it must hold.
    c.insert(c.end(), {Moeda("TOTAL"), Texto("FILTRO", kTamanhoFiltroAnexo10)});
    return c;
}

} // namespace

void GravaLinhaAnexo10(ClientDataSet& ds, const QString& Id, const QString& Nome, const QString& Titulo, int Seq,
                       const QString& Filtro)
{
    // Upsert on ID: ds is left on the matching row or a new one, and ID is written again below so
    // the key is set on either branch.
    EditaOuInclui(ds, QStringLiteral("ID"), Id);
    GravaTexto(ds, QStringLiteral("ID"), Id);
    GravaTexto(ds, QStringLiteral("NOME"), Nome);
    GravaTexto(ds, QStringLiteral("TITULO"), Titulo);
    ds.fieldByName(QStringLiteral("SEQ")).setAsInteger(Seq);
    GravaTexto(ds, QStringLiteral("FILTRO"), Filtro);
    ds.post();
    // Rewritten after every row; the last save of the refresh flushes.
    ds.saveToFile(QString(), false);
}

void AtualizaLinhasAnexo10(ClientDataSet& ds, const QString& pasta)
{
    // Rows go in table order, so "00044" is upserted after "00210" even though its ID sorts
    // earlier; it prints by its SEQ of 34.
    AtualizaArquivo(ds, Caminho(pasta, Txt(kArquivo)), [&] {
        for (const LinhaAnx10& l : kLinhas) GravaLinhaAnexo10(ds, Txt(l.id), Txt(l.nome), Txt(l.titulo), l.seq, Txt(l.filtro));
    });
}

void CriaAnexo10(ClientDataSet& ds, const QString& pasta)
{
    // The file must exist with these fields before AtualizaLinhasAnexo10 writes to it, so creation
    // comes first.
    CriaSeAusente(ds, Caminho(pasta, Txt(kArquivo)), Campos());
    AtualizaLinhasAnexo10(ds, pasta);
}
