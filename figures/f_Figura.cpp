/*
 * Builds data-folder paths, creates missing figure files and runs the refresh cycle that the annex
 * builders share. AtualizaArquivo holds one write lock around AbreParaAtualizar, the caller's
 * upserts and GravaEFecha. Each upsert goes through GravaLinhaCatalogo, which chains
 * EditaOuInclui, Zera and GravaTexto.
 */
#include "f_Figura.h"

#include "Dados.h"
#include "funcoes.h"
#include "paths.h"

namespace figura {

void MoedaSeq(std::vector<FieldDef>& campos, const char* prefixo, int n)
{
    for (int i = 1; i <= n; ++i)
        campos.push_back({Txt(prefixo) + QString::number(i), FieldType::Money, 0});
}

QString Caminho(const QString& pasta, const QString& nome)
{
    QString p = pasta;
    // A separator is added only to a non-empty folder that lacks one: "C:\dados" and "a.xml" give
    // "C:\dados/a.xml" before toNative. An empty folder leaves the bare name.
    if (!p.isEmpty() && !p.endsWith(u'/') && !p.endsWith(u'\\')) p += u'/';
    return paths::toNative(p + nome);
}

QString Resolve(const QString& caminho) { return paths::resolve(caminho); }

bool CriaSeAusente(ClientDataSet& ds, const QString& caminho, const std::vector<FieldDef>& campos,
                   void (*aoCriar)(ClientDataSet&))
{
    // The unlocked check skips taking the lock in the usual case where the file exists. It is
    // repeated under the lock.
    if (!paths::findNoCase(caminho).isEmpty()) return false;
    const FileWriteLock trava(caminho);
    if (!paths::findNoCase(caminho).isEmpty()) return false; // another workstation made it meanwhile
    ds.close();
    ds.clearFieldDefs();
    for (const FieldDef& c : campos) ds.addFieldDef(c.name, c.type, c.size);
    if (aoCriar)
        aoCriar(ds);
    else
        ds.createDataSet();
    ds.open();
    ds.saveToFile(caminho);
    ds.close();
    return true;
}

void AbreParaAtualizar(ClientDataSet& ds, const QString& caminho)
{
    ds.close();
    ds.tag = 1;
    // Resolve lets a file saved under another letter case be loaded. The marker stays 1 until
    // GravaEFecha resets it.
    ds.loadFromFile(Resolve(caminho));
    ds.open();
}

void GravaEFecha(ClientDataSet& ds)
{
    ds.saveToFile();
    ds.close();
    ds.tag = 0;
}

void AtualizaArquivo(ClientDataSet& ds, const QString& caminho, const std::function<void()>& linhas)
{
    // The lock uses the resolved name, the same name AbreParaAtualizar loads, so lock and file
    // agree.
    const FileWriteLock trava(Resolve(caminho));
    AbreParaAtualizar(ds, caminho);
    linhas();
    GravaEFecha(ds);
}

bool EditaOuInclui(ClientDataSet& ds, const QString& campoChave, const QString& chave)
{
    // The key must match exactly. A found row is edited in place, so its money fields keep their
    // typed values.
    if (ds.locate(campoChave, Value(chave))) {
        ds.edit();
        return false;
    }
    ds.append();
    return true;
}

void GravaTexto(ClientDataSet& ds, const QString& campo, const QString& texto)
{
    Field f = ds.fieldByName(campo);
    if (texto.isEmpty()) {
        f.clear();
        return;
    }
    // Only String fields with a positive size are cut: a 160-character text in a 150-character
    // field keeps its first 150. Other types get the whole text.
    if (f.type() == FieldType::String && f.size() > 0 && texto.size() > f.size())
        f.setAsString(texto.left(f.size()));
    else
        f.setAsString(texto);
}

void Zera(ClientDataSet& ds, const std::vector<QString>& campos)
{
    for (const QString& c : campos) ds.fieldByName(c).setAsMoney(Money());
}

void GravaLinhaCatalogo(ClientDataSet& ds, const QString& campoChave, const QString& Codigo, const QString& Nome,
                        const std::optional<QString>& Tipo, const QString& Titulo, const QString& Id,
                        const QString& Filtro, const std::vector<QString>* zerar)
{
    // Only an appended row is zeroed, so a refresh never clears figures already typed.
    if (EditaOuInclui(ds, campoChave, Codigo) && zerar) Zera(ds, *zerar);
    GravaTexto(ds, campoChave, Codigo);
    GravaTexto(ds, QStringLiteral("NOME"), Nome);
    // Without a Tipo, an existing row's TIPO is left as it was.
    if (Tipo) GravaTexto(ds, QStringLiteral("TIPO"), *Tipo);
    GravaTexto(ds, QStringLiteral("TITULO"), Titulo);
    GravaTexto(ds, QStringLiteral("ID"), Id);
    GravaTexto(ds, QStringLiteral("FILTRO"), Filtro);
    ds.post();
}

std::vector<Empresa> LeEmpresas(const QString& sqlEmpresas)
{
    // The shared auxiliary query is closed before the command is set and again after the read.
    ClientDataSet& q = dm->cdsAux2;
    q.close();
    q.setCommandText(sqlEmpresas);
    q.open();
    std::vector<Empresa> r;
    while (!q.eof()) {
        r.push_back({q.fieldByName(QStringLiteral("EMPRESA")).asInteger(), q.fieldByName(QStringLiteral("NOME")).asString()});
        q.next();
    }
    q.close();
    return r;
}

void GravaLinhasEmpresas(ClientDataSet& ds, const std::vector<Empresa>& empresas, GravaLinhaSemTipo grava)
{
    for (const Empresa& e : empresas) {
        // Entity 3 gives key "0202.01.03" and ID "00053".
        const QString codigo = QStringLiteral("0202.01.") + ZerosEsquerda(QString::number(e.numero), 2);
        const QString nome = QStringLiteral("    ") + e.nome;
        const QString id = ZerosEsquerda(QString::number(e.numero + 50), 5);
        grava(ds, codigo, nome, QStringLiteral("VA"), id, QString());
    }
}

} // namespace figura
