#include "f_Anexo8.h"

#include "Dados.h"
#include "f_Figura.h"

using namespace figura;

namespace {

const char* const kArquivo = "NORVA_Anexo8.XML";
constexpr int kAnos = 35;

std::vector<FieldDef> Campos() { return {Inteiro("ANO"), Moeda("RECEITA"), Moeda("DESPESA"), Moeda("RESULTADO")}; }

} // namespace

void AtualizaAnosAnexo8(ClientDataSet& ds, const QString& Arquivo)
{
    dm->qrCliente.open();
    const int exercicio = dm->qrCliente.fieldByName(QStringLiteral("MEXER")).asInteger();
    dm->qrCliente.close();

    ds.close();
    const FileWriteLock trava(Resolve(Arquivo));
    ds.loadFromFile(Resolve(Arquivo));
    ds.open();
    for (int ano = exercicio; ano < exercicio + kAnos; ++ano) {
        if (ds.locate(QStringLiteral("ANO"), Value(int32_t(ano))))
            ds.edit();
        else
            ds.append();
        ds.fieldByName(QStringLiteral("ANO")).setAsInteger(ano);
        Field receita = ds.fieldByName(QStringLiteral("RECEITA"));
        receita.setAsMoney(receita.asMoney() + Money());
        Field despesa = ds.fieldByName(QStringLiteral("DESPESA"));
        despesa.setAsMoney(despesa.asMoney() + Money());
        ds.post();
    }
    ds.saveToFile();
}

void CriaAnexo8(ClientDataSet& ds, const QString& pasta)
{
    const QString arquivo = Caminho(pasta, Txt(kArquivo));
    CriaSeAusente(ds, arquivo, Campos());
    AtualizaAnosAnexo8(ds, arquivo);
}
