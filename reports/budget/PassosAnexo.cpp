/*
 * Helpers over data sets: money fields read with null as zero, additions, sums across numbered
 * bimester columns, and the yearly heading and signatures.
 */
#include "PassosAnexo.h"

#include "AnexoRun.h"
#include "Dados.h"
#include "dataset.h"
#include "report.h"

Money CampoMoeda(ClientDataSet& ds, const QString& nome)
{
    Field f = ds.fieldByName(nome);
    return f.isNull() ? Money() : f.asMoney();
}

void AcrescentaMoeda(ClientDataSet& ds, const QString& nome, Money valor)
{
    // Reading through CampoMoeda makes a null field count as zero, so the first addition stores
    // just valor.
    ds.fieldByName(nome).setAsMoney(CampoMoeda(ds, nome) + valor);
}

Money SomaBimestres(ClientDataSet& ds, const QString& prefixo, int ate, int de)
{
    Money s;
    // Example: "REALIZADO_BIM", de 1, ate 3 adds REALIZADO_BIM1 to REALIZADO_BIM3; with de above
    // ate the default Money comes back.
    for (int k = de; k <= ate; ++k)
        s += CampoMoeda(ds, prefixo + QString::number(k));
    return s;
}

CabecalhoAnual LeCabecalhoAnual()
{
    ClientDataSet& cli = dm->qrCliente;
    cli.open();
    auto t = [&cli](const char* nome) { return cli.fieldByName(QString::fromLatin1(nome)).asString(); };
    CabecalhoAnual c;
    c.cliente = t("CLNT1");
    c.municipio = QStringLiteral("MUNICIPIO: ") + t("CID");
    c.exercicio = t("MEXER");
    c.periodo = QStringLiteral("ANO DE ") + c.exercicio;
    c.chave = MaiusculasAscii(c.cliente.left(3));
    c.pren = t("PREN");
    c.pre = t("PRE");
    c.tesn = t("TESN");
    c.tes = t("TES");
    c.conn = t("CONN");
    c.con = t("CON");
    // Every value is copied into c before the close.
    cli.close();
    return c;
}

void PreencheAssinaturas(Report& relatorio, const CabecalhoAnual& c)
{
    relatorio.element(QStringLiteral("ppLabel146"))->setText(c.pren);
    relatorio.element(QStringLiteral("ppLabel140"))->setText(c.pre);
    relatorio.element(QStringLiteral("ppLabel148"))->setText(c.conn);
    relatorio.element(QStringLiteral("ppLabel144"))->setText(c.con);
    relatorio.element(QStringLiteral("ppLabel147"))->setText(c.tesn);
    relatorio.element(QStringLiteral("ppLabel143"))->setText(c.tes);
}
