#pragma once
// Small shared routines and the folder paths of the configuration.
#include <QString>
#include <cstdint>

class QWidget;

// Folder for a key ("D", "B", "DA2", "TD"...) from Brix.ini, read afresh at
// every call. The result keeps the separators the configuration uses; turn it
// into a local path with paths::toNative / paths::resolve before touching
// files.
QString RetornaCaminho(const QString& Chave);

// Brix.ini next to the program.
QString CaminhoBrixIni();

void FechaBancosSessao();
uint16_t UltimoDiaMes(uint16_t Mes, uint16_t Ano);
// Throws std::invalid_argument when Texto is not a whole number.
QString ZerosEsquerda(const QString& Texto, int Largura);
void ModoEdicao(QWidget* Form);
void ModoNavegacao(QWidget* Form);
