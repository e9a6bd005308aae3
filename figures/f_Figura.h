#pragma once
// Shared steps of the figure-file builders: every annex keeps its typed
// figures in one or more files of the fiscal year's data folder, each holding
// the annex's fixed line catalogue. A builder creates a missing file with its
// field definitions; a refresh loads the file, upserts every catalogue row by
// its key (definition fields rewritten, money fields kept) and saves it.
#include "dataset.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace figura {

// One catalogue row of the files whose upsert takes a TIPO.
struct Linha {
    const char* codigo;
    const char* id;
    const char* nome;
    const char* titulo;
    const char* tipo;
    const char* filtro;
};

// One catalogue row of the files whose upsert takes no TIPO.
struct LinhaSemTipo {
    const char* codigo;
    const char* id;
    const char* nome;
    const char* titulo;
    const char* filtro;
};

inline QString Txt(const char* s) { return QString::fromUtf8(s); }

// Characters of the condition field (FILTRO) of the annexes' figure files;
// the personnel-expense annex's holds kTamanhoFiltroAnexo10.
constexpr int kTamanhoFiltro = 150;
constexpr int kTamanhoFiltroAnexo10 = 500;

// Field definition shorthands.
inline FieldDef Texto(const char* nome, int tamanho) { return {Txt(nome), FieldType::String, tamanho}; }
inline FieldDef Moeda(const char* nome) { return {Txt(nome), FieldType::Money, 0}; }
inline FieldDef Inteiro(const char* nome) { return {Txt(nome), FieldType::Integer, 0}; }
inline FieldDef Memo(const char* nome) { return {Txt(nome), FieldType::Memo, 0}; }
// Appends `prefixo`1 .. `prefixo`n money fields (n = 6 for the bimesters).
void MoedaSeq(std::vector<FieldDef>& campos, const char* prefixo, int n);

// Full name of file `nome` in the data folder `pasta` (which ends with '\' or
// '/'; a missing separator is supplied), as a path of this system.
QString Caminho(const QString& pasta, const QString& nome);

// The existing file for `caminho`, whatever the letter case of its name; the
// name as given when there is none.
QString Resolve(const QString& caminho);

// Creation of a missing file (under the file's write lock): when no file of that name exists (in any
// letter case), closes the dataset, defines `campos`, creates the empty table,
// saves it and closes the dataset. Returns true when the file was created.
// `aoCriar`, when given, runs the table creation (the caller may guard it).
bool CriaSeAusente(ClientDataSet& ds, const QString& caminho, const std::vector<FieldDef>& campos,
                   void (*aoCriar)(ClientDataSet&) = nullptr);

// Refresh start: closes the dataset, sets its marker to 1 and loads the file.
void AbreParaAtualizar(ClientDataSet& ds, const QString& caminho);
// Refresh end: saves to the file it was loaded from, closes, marker 0.
void GravaEFecha(ClientDataSet& ds);
// A whole refresh under the file's write lock, so that a save of another
// workstation never falls between the load and the save: AbreParaAtualizar,
// `linhas` (the upserts), GravaEFecha.
void AtualizaArquivo(ClientDataSet& ds, const QString& caminho, const std::function<void()>& linhas);

// Upsert start: positions on the row whose key field equals `chave` exactly
// and puts it into editing, or appends a new row. True when appended.
bool EditaOuInclui(ClientDataSet& ds, const QString& campoChave, const QString& chave);
// Writes a definition field: an empty text leaves the field empty; a longer
// text than the field holds is cut at the field's size.
void GravaTexto(ClientDataSet& ds, const QString& campo, const QString& texto);
// Sets the listed money fields to 0.
void Zera(ClientDataSet& ds, const std::vector<QString>& campos);

// Upsert of one catalogue row keyed on `campoChave`: locate or append (a new
// row gets the money fields `zerar` set to 0, when given), write the key,
// NOME, TIPO (only when given), TITULO, ID and FILTRO, post.
void GravaLinhaCatalogo(ClientDataSet& ds, const QString& campoChave, const QString& Codigo, const QString& Nome,
                        const std::optional<QString>& Tipo, const QString& Titulo, const QString& Id,
                        const QString& Filtro, const std::vector<QString>* zerar = nullptr);

// Upsert of one catalogue row without TIPO: (dataset, key, NOME, TITULO, ID, FILTRO).
using GravaLinhaSemTipo = void (*)(ClientDataSet&, const QString&, const QString&, const QString&,
                                   const QString&, const QString&);
// The entities of the expense files' generated rows: `sqlEmpresas` (EMPRESA,
// NOME) run on dm->cdsAux2, in the order returned. Read before a refresh
// takes the file's lock.
struct Empresa {
    int32_t numero;
    QString nome;
};
std::vector<Empresa> LeEmpresas(const QString& sqlEmpresas);
// The generated rows of the expense files: upserts, through `grava`, one row
// per entity: key "0202.01." + the entity's number in 2 digits, NOME indented
// by four spaces, TITULO "VA", ID the entity's number + 50 in 5 digits, no FILTRO.
void GravaLinhasEmpresas(ClientDataSet& ds, const std::vector<Empresa>& empresas, GravaLinhaSemTipo grava);

} // namespace figura
