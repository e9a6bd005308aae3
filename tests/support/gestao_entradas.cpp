/*
 * Writes the figure files a report reads from a data folder, each as a ClientDataSet with fixed
 * field definitions, filled row by row and saved under a "NORVA_" name in `pasta`. Files that
 * already have a builder (the GE annex and annex 3) are created by that builder first, then
 * reloaded from disk, and one row is found by its ID and edited in place. respondePessoal and
 * respondeGestao return callbacks that set a dialog's controls, press its print button and then
 * reject it. defineCliente works through the global `dm` connection.
 */
#include "gestao_entradas.h"

#include "Dados.h"
#include "dataset.h"
#include "f_Anexo3.h"
#include "f_AnexoGE.h"
#include "f_impAnexo10.h"
#include "f_impAnexo101.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <stdexcept>

namespace gestao_teste {

namespace {

// Appends '/' only when it is missing, so "a" and "a/" both give "a/" before a file name is added.
QString comBarra(const QString& p) { return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/'); }

// Moves to the row whose ID equals `id` and puts it in edit mode, so the caller can set fields and
// post. A missing row throws instead of editing whichever row happens to be current.
void linhaDe(ClientDataSet& ds, const QString& id)
{
    if (!ds.locate(QStringLiteral("ID"), Value(id)))
        throw std::runtime_error(("linha ausente: " + id).toStdString());
    ds.edit();
}

} // namespace

std::array<Money, 14> mesesIguais(Money total)
{
    std::array<Money, 14> m;
    // All fourteen entries take total / 12. For example, a total of 1200.00 gives 100.00 in each
    // entry, and MES .. MES11 add back to the total only when the division is exact.
    m.fill(total / 12);
    return m;
}

void escreveRCL(const QString& pasta, int bimestre, const QString& mes, const std::array<Money, 14>& meses,
                bool comLinha300)
{
    ClientDataSet ds;
    ds.addFieldDef(QStringLiteral("RECEITA"), FieldType::String, 10);
    ds.addFieldDef(QStringLiteral("NOME"), FieldType::String, 45);
    ds.addFieldDef(QStringLiteral("TIPO"), FieldType::String, 2);
    // When k is 0 the fields are M and MES with no suffix. When k runs from 1 to 13 they are M1 ..
    // M13 and MES1 .. MES13, so the loop adds 28 fields.
    for (int k = 0; k <= 13; ++k) {
        const QString s = k == 0 ? QString() : QString::number(k);
        ds.addFieldDef(QStringLiteral("M") + s, FieldType::String, 12);
        ds.addFieldDef(QStringLiteral("MES") + s, FieldType::Money);
    }
    ds.addFieldDef(QStringLiteral("TITULO"), FieldType::String, 2);
    ds.addFieldDef(QStringLiteral("ID"), FieldType::String, 5);
    ds.addFieldDef(QStringLiteral("FILTRO"), FieldType::String, 150);
    ds.createDataSet();
    // Adds one row. The month title is written only into field M, and the fourteen MES fields get
    // `meses` when `valores` is true and zero otherwise.
    auto linha = [&](const char* id, const char* nome, bool valores) {
        ds.append();
        ds.fieldByName(QStringLiteral("ID")).setAsString(QString::fromLatin1(id));
        ds.fieldByName(QStringLiteral("NOME")).setAsString(QString::fromUtf8(nome));
        ds.fieldByName(QStringLiteral("M")).setAsString(mes);
        for (int k = 0; k <= 13; ++k)
            ds.fieldByName(QStringLiteral("MES") + (k == 0 ? QString() : QString::number(k)))
                .setAsMoney(valores ? meses[k] : Money());
        ds.post();
    };
    // Stored out of ID order: the month is read from the lowest ID.
    if (comLinha300)
        linha("00300", "RECEITA CORRENTE LÍQUIDA", true);
    // Row 00010 is written every time, with no amounts. When row 00300 is present, 00010 comes
    // after it.
    linha("00010", "RECEITAS CORRENTES", false);
    // The number in the file name is the two-month period as given: bimestre 3 gives
    // NORVA_RCL3.XML.
    ds.saveToFile(comBarra(pasta) + QStringLiteral("NORVA_RCL%1.XML").arg(bimestre));
}

void escreveDP(const QString& pasta, int mes, const std::array<Money, 24>& pessoal, const std::array<Money, 24>& inativos)
{
    ClientDataSet ds;
    ds.addFieldDef(QStringLiteral("ID"), FieldType::String, 5);
    ds.addFieldDef(QStringLiteral("NOME"), FieldType::String, 55);
    ds.addFieldDef(QStringLiteral("TITULO"), FieldType::String, 2);
    ds.addFieldDef(QStringLiteral("SEQ"), FieldType::Integer);
    // VALOR1 .. VALOR24; the lambda below reads array index k - 1 for VALOR k.
    for (int k = 1; k <= 24; ++k)
        ds.addFieldDef(QStringLiteral("VALOR%1").arg(k), FieldType::Money);
    ds.addFieldDef(QStringLiteral("TOTAL"), FieldType::Money);
    ds.addFieldDef(QStringLiteral("FILTRO"), FieldType::String, 500);
    ds.createDataSet();
    // A null `v` writes zero into all 24 amounts. NOME and TOTAL are left unset on every row.
    auto linha = [&](const char* id, int seq, const char* titulo, const std::array<Money, 24>* v) {
        ds.append();
        ds.fieldByName(QStringLiteral("ID")).setAsString(QString::fromLatin1(id));
        ds.fieldByName(QStringLiteral("TITULO")).setAsString(QString::fromLatin1(titulo));
        ds.fieldByName(QStringLiteral("SEQ")).setAsInteger(seq);
        for (int k = 1; k <= 24; ++k)
            ds.fieldByName(QStringLiteral("VALOR%1").arg(k)).setAsMoney(v ? (*v)[k - 1] : Money());
        ds.post();
    };
    // Five rows in all. Only 00170 (from `pessoal`) and 00250 (from `inativos`) carry figures.
    linha("00020", 2, "VA", nullptr);
    linha("00100", 10, "TI", nullptr);
    linha("00170", 20, "TI", &pessoal);
    linha("00240", 36, "VC", nullptr);
    linha("00250", 37, "TI", &inativos);
    // The month is padded to two digits: mes 3 gives NORVA_DP03.XML.
    ds.saveToFile(comBarra(pasta) + QStringLiteral("NORVA_DP%1.XML").arg(mes, 2, 10, QLatin1Char('0')));
}

void escreveDivida(const QString& pasta, const QString& ano, const std::array<Money, 6>& bimestres, Money anterior)
{
    ClientDataSet ds;
    ds.addFieldDef(QStringLiteral("DESPESA"), FieldType::String, 13);
    ds.addFieldDef(QStringLiteral("NOME"), FieldType::String, 45);
    ds.addFieldDef(QStringLiteral("TIPO"), FieldType::String, 2);
    ds.addFieldDef(QStringLiteral("EXERCICIO_ANTERIOR"), FieldType::Money);
    for (int k = 1; k <= 6; ++k)
        ds.addFieldDef(QStringLiteral("BIM%1").arg(k), FieldType::Money);
    ds.addFieldDef(QStringLiteral("TITULO"), FieldType::String, 2);
    ds.addFieldDef(QStringLiteral("ID"), FieldType::String, 5);
    ds.addFieldDef(QStringLiteral("FILTRO"), FieldType::String, 150);
    ds.createDataSet();
    for (const char* id : {"00010", "00060", "00090"}) {
        ds.append();
        ds.fieldByName(QStringLiteral("ID")).setAsString(QString::fromLatin1(id));
        // Only row 00060 gets the chosen figures. Rows 00010 and 00090 hold Money::fromUnits(999)
        // in every amount field, so they differ from the chosen figures unless a test picks that
        // same amount.
        const bool liquida = QLatin1String(id) == QLatin1String("00060");
        ds.fieldByName(QStringLiteral("EXERCICIO_ANTERIOR")).setAsMoney(liquida ? anterior : Money::fromUnits(999));
        for (int k = 1; k <= 6; ++k)
            ds.fieldByName(QStringLiteral("BIM%1").arg(k)).setAsMoney(liquida ? bimestres[k - 1] : Money::fromUnits(999));
        ds.post();
    }
    // For example, ano "2006" gives NORVA_Anexo5_Especificacao_2006_2.XML.
    ds.saveToFile(comBarra(pasta) + QStringLiteral("NORVA_Anexo5_Especificacao_") + ano + QStringLiteral("_2.XML"));
}

void digitaGestao(const QString& pasta, const QString& id, const std::map<QString, Money>& valores)
{
    ClientDataSet ds;
    // The builder makes the file that is loaded below. Closing the dataset and clearing its field
    // definitions lets loadFromFile take the structure from the file.
    CriaAnexoGED(ds, pasta);
    ds.close();
    ds.clearFieldDefs();
    ds.loadFromFile(comBarra(pasta) + QStringLiteral("NORVA_ANXGED.XML"));
    linhaDe(ds, id);
    // Each map key is a field name of the row. Keys are applied in the map's sorted order.
    for (const auto& [campo, v] : valores)
        ds.fieldByName(campo).setAsMoney(v);
    ds.post();
    ds.saveToFile();
}

void escreveAnexo3Digitado(const QString& pasta, const QString& ano, const std::array<Money, 12>& meses)
{
    ClientDataSet ds;
    // Same pattern as digitaGestao: build, close, clear the definitions, reload from the year's
    // file, then edit row 00300.
    CriaAnexo3(ds, pasta, ano);
    ds.close();
    ds.clearFieldDefs();
    ds.loadFromFile(comBarra(pasta) + QStringLiteral("NORVA_Anexo3_") + ano + QStringLiteral(".xml"));
    linhaDe(ds, QStringLiteral("00300"));
    // Month field names are spelled without accents ("MARCO"). meses[0] goes to JANEIRO.
    const char* const nomes[] = {"JANEIRO", "FEVEREIRO", "MARCO", "ABRIL", "MAIO", "JUNHO",
                                 "JULHO", "AGOSTO", "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
    for (int k = 0; k < 12; ++k)
        ds.fieldByName(QString::fromLatin1(nomes[k])).setAsMoney(meses[k]);
    ds.post();
    ds.saveToFile();
}

void defineCliente(const QString& nome)
{
    // The UPDATE has no WHERE clause, so it renames every CADCLI row. Closing qrCliente makes its
    // next use open it again.
    dm->Conexao.execute(QStringLiteral("UPDATE CADCLI SET CLNT1 = ?"), {Value(nome)});
    dm->qrCliente.close();
}

void apagaArquivosNorva(const QString& pasta)
{
    // Only files that match "NORVA_*" directly in `pasta` are removed; subfolders are not
    // searched. A removal that fails is ignored.
    for (const QString& f : QDir(pasta).entryList({QStringLiteral("NORVA_*")}, QDir::Files))
        QFile::remove(comBarra(pasta) + f);
}

std::function<int(QDialog*)> respondePessoal(int m)
{
    return [m](QDialog* d) {
        // Acts only on a TImpAnexo10 dialog; any other dialog is left untouched. Month m (1 for
        // January) becomes combo index m - 1.
        if (auto* a = qobject_cast<TImpAnexo10*>(d)) {
            a->combomes->setCurrentIndex(m - 1);
            a->BtnImprimirClick();
        }
        // Returns Rejected every time, after printing or not.
        return int(QDialog::Rejected);
    };
}

std::function<int(QDialog*)> respondeGestao(int q)
{
    return [q](QDialog* d) {
        // On a TForm101 dialog, RQua is checked and its click handler runs first. Only then is the
        // four-month period q chosen at index q - 1 and printing pressed.
        if (auto* f = qobject_cast<TForm101*>(d)) {
            f->RQua->setChecked(true);
            f->RQuaClick();
            f->combomes->setCurrentIndex(q - 1);
            f->BtnImprimirClick();
        }
        return int(QDialog::Rejected);
    };
}

} // namespace gestao_teste
