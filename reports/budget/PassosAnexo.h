#pragma once
// Small steps that several annex forms share: reading and adding to money
// fields of a working copy, summing the bimester columns of a row, and the
// heading of the yearly reports (annexes 7 and 8) with their signatures.
#include "money.h"

#include <QString>

class ClientDataSet;
class Report;

// The money value of a field of the current row; zero when it is null.
Money CampoMoeda(ClientDataSet& ds, const QString& nome);
// Adds `valor` to a money field of the current row (being edited).
void AcrescentaMoeda(ClientDataSet& ds, const QString& nome, Money valor);
// PREFIXO1 + ... + PREFIXOate of the current row ("REALIZADO_BIM", 1, b).
Money SomaBimestres(ClientDataSet& ds, const QString& prefixo, int ate, int de = 1);

// Heading of a yearly report from the client record (dm->qrCliente is
// opened and closed again).
struct CabecalhoAnual {
    QString cliente;    // CLNT1
    QString municipio;  // "MUNICIPIO: " + CID
    QString periodo;    // "ANO DE " + MEXER
    QString chave;      // first three characters of CLNT1, ASCII letters upper-cased
    QString exercicio;  // MEXER
    QString pren, pre;  // the mayor's name and title
    QString tesn, tes;  // internal control
    QString conn, con;  // the accountant
};
CabecalhoAnual LeCabecalhoAnual();
// Writes the signature labels of annexes 7 and 8: ppLabel146/ppLabel140
// (PREN/PRE), ppLabel148/ppLabel144 (CONN/CON), ppLabel147/ppLabel143
// (TESN/TES).
void PreencheAssinaturas(Report& relatorio, const CabecalhoAnual& c);
