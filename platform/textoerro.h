#pragma once
// The system's and the database engine's error texts come in English. These
// put what happened in Portuguese in front, with the original text after it
// as the detail, where errors are turned into messages.
#include <QString>
#include <vector>

namespace erros {

// An errno value: "somente leitura: o disco ou a pasta não permite gravação
// (Read-only file system)". Unknown values give "erro do sistema N (text)".
QString textoSistema(int numero);

// The same for a system text as Qt's file classes give it (the system's
// own text for errno): the text unchanged when it is not one of them.
QString traduzTextoSistema(const QString& texto);

// Portuguese for an engine error code (the first code of the status), or
// empty when the code is not one of the known kinds.
QString tipoErroBanco(int codigo);
// The engine's message with its kind in Portuguese in front:
// "<kind>\nDetalhe: <original>"; the original alone when the kind is unknown;
// the kind alone for a cancelled operation.
QString textoBanco(int codigo, const QString& original);

// Of the codes of one engine status (in order), the one that says best what
// happened: a file in use, a cancelled operation or a lost connection wins
// over the generic first code.
int codigoPrincipal(const std::vector<int>& codigos);

// The engine codes of a connection that no longer works (server gone,
// network error, connection shut down).
bool conexaoPerdida(int codigo);

// The engine refused the statement itself or the values it met (its text,
// a conversion, an overflow): not the connection, the file, a lock or a
// cancellation. Takes the code that names what happened (SqlError::kind()).
bool erroDoComando(int codigo);

} // namespace erros
