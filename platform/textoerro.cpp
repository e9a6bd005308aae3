#include "textoerro.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace erros {

namespace {

// ISC status codes (iberror.h), by value: the headers of the engine are not
// needed where messages are written.
constexpr int kNetworkError = 335544721;     // Unable to complete network request to host
constexpr int kNetConnectErr = 335544722;    // Failed to establish a connection
constexpr int kNetReadErr = 335544726;       // Error reading data from the connection
constexpr int kNetWriteErr = 335544727;      // Error writing data to the connection
constexpr int kLostDbConnection = 335544741; // Connection lost to database
constexpr int kConnLost = 335544648;         // Connection lost to pipe server
constexpr int kAttShutdown = 335544856;      // connection shutdown
constexpr int kShutdown = 335544528;         // database shutdown
constexpr int kShutInProg = 335544506;       // database shutdown in progress
constexpr int kCancelled = 335544794;        // operation was cancelled
constexpr int kIoError = 335544344;          // I/O error during "open"/"lock" operation
constexpr int kAlreadyOpened = 335545107;    // Database already opened with engine instance
constexpr int kLogin = 335544472;            // Your user name and password are not defined
constexpr int kNoPriv = 335544352;           // no permission
constexpr int kLockConflict = 335544345;     // lock conflict on no wait transaction
constexpr int kDeadlock = 335544336;         // deadlock / update conflicts
constexpr int kUpdateConflict = 335544451;   // update conflicts with concurrent update
constexpr int kLockTimeout = 335544510;      // lock time-out on wait transaction
constexpr int kBadDbFormat = 335544323;      // file is not a valid database
constexpr int kDbCorrupt = 335544335;        // database file appears corrupt
constexpr int kReadOnlyDatabase = 335544765; // attempted update on read-only database
constexpr int kUnavailable = 335544375;      // unavailable database
constexpr int kDsqlError = 335544569;        // Dynamic SQL Error

} // namespace

QString textoSistema(int numero)
{
    QString pt;
    switch (numero) {
    case EROFS: pt = QStringLiteral("o disco ou a pasta só permite leitura"); break;
    case EEXIST: pt = QStringLiteral("já existe um arquivo com esse nome"); break;
    case ENOENT: pt = QStringLiteral("o arquivo ou a pasta não existe"); break;
    case EACCES:
    case EPERM: pt = QStringLiteral("sem permissão de acesso"); break;
    case ENOSPC: pt = QStringLiteral("não há espaço livre no disco"); break;
    case EDQUOT: pt = QStringLiteral("a cota de disco do usuário se esgotou"); break;
    case EIO: pt = QStringLiteral("erro de leitura ou gravação no disco"); break;
    case EISDIR: pt = QStringLiteral("o caminho é uma pasta, não um arquivo"); break;
    case ENOTDIR: pt = QStringLiteral("uma parte do caminho não é uma pasta"); break;
    case EBUSY:
    case ETXTBSY: pt = QStringLiteral("o arquivo está em uso por outro programa"); break;
    case ENAMETOOLONG: pt = QStringLiteral("o nome do arquivo é longo demais"); break;
    case EMFILE:
    case ENFILE: pt = QStringLiteral("arquivos abertos demais"); break;
    case EXDEV: pt = QStringLiteral("origem e destino estão em discos diferentes"); break;
    case ESTALE: pt = QStringLiteral("a pasta de rede não está mais disponível"); break;
    default: pt = QStringLiteral("erro do sistema %1").arg(numero); break;
    }
    return QStringLiteral("%1 (%2)").arg(pt, QString::fromLocal8Bit(std::strerror(numero)));
}

QString traduzTextoSistema(const QString& texto)
{
    for (int e : {EROFS, EEXIST, ENOENT, EACCES, EPERM, ENOSPC, EDQUOT, EIO, EISDIR, ENOTDIR, EBUSY, ETXTBSY,
                  ENAMETOOLONG, EMFILE, ENFILE, EXDEV, ESTALE})
        if (texto == QString::fromLocal8Bit(std::strerror(e))) return textoSistema(e);
    return texto;
}

QString tipoErroBanco(int codigo)
{
    if (codigo != kAttShutdown && conexaoPerdida(codigo))
        return QStringLiteral("A conexão com o servidor do banco de dados foi perdida.");
    switch (codigo) {
    case kNetConnectErr:
        return QStringLiteral("Não foi possível conectar ao servidor do banco de dados.");
    case kAttShutdown:
        return QStringLiteral("A conexão com o banco de dados foi encerrada.");
    case kShutdown:
    case kShutInProg:
        return QStringLiteral("O banco de dados foi desligado pelo administrador.");
    case kCancelled:
        return QStringLiteral("A operação foi cancelada pelo usuário.");
    case kAlreadyOpened:
        return QStringLiteral("O arquivo do banco de dados está em uso por outro programa.");
    case kIoError:
        return QStringLiteral("Erro de acesso ao arquivo do banco de dados: ele não pôde ser aberto ou lido "
                              "(pode faltar, não ser um banco de dados ou estar danificado).");
    case kLogin:
        return QStringLiteral("Usuário ou senha do banco de dados não aceitos.");
    case kNoPriv:
        return QStringLiteral("O usuário não tem permissão para esta operação no banco de dados.");
    case kLockConflict:
    case kDeadlock:
    case kUpdateConflict:
    case kLockTimeout:
        return QStringLiteral("O registro está em uso por outro usuário ou programa.");
    case kBadDbFormat:
        return QStringLiteral("O arquivo não é um banco de dados válido.");
    case kDbCorrupt:
        return QStringLiteral("O arquivo do banco de dados parece estar danificado.");
    case kReadOnlyDatabase:
        return QStringLiteral("O banco de dados só permite leitura.");
    case kUnavailable:
        return QStringLiteral("O banco de dados não está disponível.");
    case kDsqlError:
        return QStringLiteral("Erro no comando SQL.");
    default:
        return QString();
    }
}

QString textoBanco(int codigo, const QString& original)
{
    const QString tipo = tipoErroBanco(codigo);
    if (tipo.isEmpty()) return original;
    // A cancelled operation is the user's own doing: the engine's text adds
    // nothing to the sentence.
    if (original.isEmpty() || codigo == kCancelled) return tipo;
    return tipo + QStringLiteral("\nDetalhe: ") + original;
}

int codigoPrincipal(const std::vector<int>& codigos)
{
    for (int c : codigos)
        if (c == kAlreadyOpened || c == kCancelled || conexaoPerdida(c)) return c;
    return codigos.empty() ? 0 : codigos.front();
}

bool conexaoPerdida(int codigo)
{
    switch (codigo) {
    case kNetworkError:
    case kNetReadErr:
    case kNetWriteErr:
    case kLostDbConnection:
    case kConnLost:
    case kAttShutdown:
        return true;
    default:
        return false;
    }
}

bool erroDoComando(int codigo)
{
    // The known kinds other than the statement's are about the connection,
    // the file, locks or a cancellation; 0 is no engine code at all.
    return codigo == kDsqlError || (codigo != 0 && tipoErroBanco(codigo).isEmpty());
}

} // namespace erros
