// SqlConnection on Firebird's object-oriented client API.
//
// The client library is loaded at run time by the name the configuration
// gives (see loadClient), so the program links nothing of Firebird itself.
// Messages are described dynamically from the statements' metadata: input
// parameters are re-described after the Values bound to them (the engine
// converts), output columns are read as the engine describes them, with
// scaled integers turned into Money without any floating point.
#include "sqldb.h"

#include "dataset.h"
#include "espera.h"
#include "sinais.h"
#include "textoerro.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

using namespace Firebird;

namespace {

// ---------------------------------------------------------------------------
// Client library

struct ClientLib {
    void* handle = nullptr;
    IMaster* master = nullptr;
};

// Names the configuration may give for the vendor's client library on the
// product's original platform; all of them stand for the installed client.
bool isWindowsClientName(const QString& name)
{
    QString n = name.trimmed().toLower();
    if (n.endsWith(QLatin1String(".dll"))) n.chop(4);
    return n == QLatin1String("gds32") || n == QLatin1String("fbclient") || n == QLatin1String("fbembed");
}

constexpr const char* kDefaultClient = "libfbclient.so.2";

// ---------------------------------------------------------------------------
// Signals
//
// Once attached, the client library takes SIGINT and SIGTERM for itself: it
// shuts every attachment down and leaves the process running, with every
// later database action failing. The program keeps both signals away from
// it (see sinais.h), putting its own actions back after each load and
// attachment (an ignored signal stays ignored), and shuts the engine down itself only when it must
// (shutdownDatabaseEngine). Either way the shutdown callback tells us the
// reason; on a signal the application is asked to quit, as a desktop
// program ends on SIGTERM.

std::atomic<bool> endedBySignal{false};

int onEngineShutdown(const int reason, const int mask, void*)
{
    if (reason != fb_shutrsn_signal) return 0;
    endedBySignal = true;   // no reconnection from here on
    // The application quits once the engine has finished its shutdown (it
    // runs on a thread of its own; the process must not end under it).
    if (mask == fb_shut_finish)
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    return 0;
}

void registerShutdownCallback(void* handle)
{
    using Callback = int (*)(const int, const int, void*);
    using Register = ISC_STATUS (*)(ISC_STATUS*, Callback, const int, void*);
    auto reg = reinterpret_cast<Register>(dlsym(handle, "fb_shutdown_callback"));
    if (!reg) return;
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    reg(status, onEngineShutdown, fb_shut_preproviders | fb_shut_finish, nullptr);
}

// The client libraries loaded, by file; never unloaded (the engine keeps
// threads) nor destroyed (a thread may shut the engine down while the
// process ends).
struct LoadedClients {
    std::mutex mutex;
    std::map<QString, ClientLib> byFile;
};

LoadedClients& loadedClients()
{
    static auto* c = new LoadedClients;
    return *c;
}

ClientLib loadClient(const QString& configured)
{
    LoadedClients& clients = loadedClients();
    std::lock_guard lock(clients.mutex);
    auto& loaded = clients.byFile;

    QByteArray file;
    const QString trimmed = configured.trimmed();
    if (trimmed.isEmpty() || isWindowsClientName(trimmed)) {
        file = kDefaultClient;
    } else if (QFileInfo(trimmed).isFile()) {
        file = QFile::encodeName(QFileInfo(trimmed).absoluteFilePath());
    } else if (trimmed.startsWith(QLatin1String("libfbclient.so"))) {
        // The native name of the client, searched on the loader's path.
        file = trimmed.toUtf8();
    } else {
        throw SqlError(QStringLiteral("Biblioteca cliente do banco de dados não encontrada: \"%1\"")
                           .arg(configured)
                           .toStdString());
    }

    const QString key = QString::fromUtf8(file);
    auto it = loaded.find(key);
    if (it != loaded.end()) return it->second;

    void* h = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        throw SqlError(QStringLiteral("Não foi possível carregar a biblioteca cliente \"%1\": %2")
                           .arg(configured.isEmpty() ? key : configured, QString::fromLocal8Bit(why ? why : ""))
                           .toStdString());
    }
    using GetMaster = IMaster* (*)();
    auto get = reinterpret_cast<GetMaster>(dlsym(h, "fb_get_master_interface"));
    if (!get) {
        dlclose(h);
        throw SqlError(QStringLiteral("A biblioteca \"%1\" não é um cliente Firebird (falta fb_get_master_interface)")
                           .arg(configured.isEmpty() ? key : configured)
                           .toStdString());
    }
    ClientLib lib{h, get()};
    loaded.emplace(key, lib);
    registerShutdownCallback(h);
    sinais::restauraAcoes();
    return lib;
}

// ---------------------------------------------------------------------------
// Errors

std::string statusText(IMaster* master, const IStatus* status)
{
    char buf[2048];
    buf[0] = 0;
    master->getUtilInterface()->formatStatus(buf, sizeof buf, const_cast<IStatus*>(status));
    return std::string(buf);
}

int statusCode(const IStatus* status)
{
    const intptr_t* v = const_cast<IStatus*>(status)->getErrors();
    return (v && v[0] == isc_arg_gds) ? static_cast<int>(v[1]) : 0;
}

// Every engine code of the status, in order.
std::vector<int> statusCodes(const IStatus* status)
{
    std::vector<int> r;
    const intptr_t* v = const_cast<IStatus*>(status)->getErrors();
    while (v && *v != isc_arg_end) {
        const intptr_t kind = v[0];
        if (kind == isc_arg_gds) r.push_back(static_cast<int>(v[1]));
        v += (kind == isc_arg_cstring) ? 3 : 2;
    }
    return r;
}

// The error of an engine status: what happened in Portuguese, the engine's
// own text after it.
SqlError engineError(IMaster* master, const IStatus* status)
{
    const int kind = erros::codigoPrincipal(statusCodes(status));
    const QString text = erros::textoBanco(kind, QString::fromUtf8(statusText(master, status).c_str()));
    return SqlError(text.toStdString(), statusCode(status), erros::conexaoPerdida(kind), kind);
}

// Runs `f` with a throwing status wrapper and turns engine errors into SqlError.
template <class F>
auto guarded(IMaster* master, F&& f) -> decltype(f(std::declval<ThrowStatusWrapper&>()))
{
    IStatus* raw = master->getStatus();
    ThrowStatusWrapper st(raw);
    struct Disposer {
        IStatus* s;
        ~Disposer() { s->dispose(); }
    } disposer{raw};
    try {
        return f(st);
    } catch (const FbException& e) {
        throw engineError(master, e.getStatus());
    }
}

// ---------------------------------------------------------------------------
// Dates: ISC_DATE counts days from 17 Nov 1858 (Julian day 2400001);
// ISC_TIME counts ten-thousandths of a second from midnight.

constexpr qint64 kIscDateEpoch = 2400001;

QDate decodeDate(ISC_DATE d) { return QDate::fromJulianDay(static_cast<qint64>(d) + kIscDateEpoch); }
ISC_DATE encodeDate(const QDate& d) { return static_cast<ISC_DATE>(d.toJulianDay() - kIscDateEpoch); }
QTime decodeTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(static_cast<int>(t / 10)); }
ISC_TIME encodeTime(const QTime& t) { return static_cast<ISC_TIME>(t.msecsSinceStartOfDay()) * 10; }

// Bytes per character of the character sets text may arrive in.
int bytesPerChar(unsigned charSet)
{
    switch (charSet & 0xFF) {
    case 4: return 4; // UTF8
    case 3: return 3; // UNICODE_FSS
    default: return 1;
    }
}

QString decodeText(const char* p, int len, unsigned charSet)
{
    switch (charSet & 0xFF) {
    case 53: { // WIN1252 (only when a column escapes the connection charset)
        QStringDecoder dec("windows-1252");
        return dec.isValid() ? QString(dec(QByteArrayView(p, len))) : QString::fromLatin1(p, len);
    }
    case 21: // ISO8859_1
        return QString::fromLatin1(p, len);
    default:
        return QString::fromUtf8(p, len);
    }
}

// ---------------------------------------------------------------------------
// Output columns

struct Column {
    QString name;
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned subType = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    FieldDef def;
};

std::vector<Column> describeOutput(ThrowStatusWrapper& st, IMessageMetadata* meta)
{
    std::vector<Column> cols;
    const unsigned n = meta->getCount(&st);
    cols.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        Column c;
        const char* alias = meta->getAlias(&st, i);
        c.name = QString::fromUtf8(alias && *alias ? alias : meta->getField(&st, i));
        c.type = meta->getType(&st, i) & ~1u;
        c.scale = meta->getScale(&st, i);
        c.length = meta->getLength(&st, i);
        c.subType = static_cast<unsigned>(meta->getSubType(&st, i));
        c.charSet = meta->getCharSet(&st, i);
        c.offset = meta->getOffset(&st, i);
        c.nullOffset = meta->getNullOffset(&st, i);
        c.def.name = c.name;
        switch (c.type) {
        case SQL_SHORT:
        case SQL_LONG:
            c.def.type = c.scale < 0 ? FieldType::Money : FieldType::Integer;
            break;
        case SQL_INT64:
            c.def.type = c.scale < 0 ? FieldType::Money : FieldType::LargeInt;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            c.def.type = FieldType::Float;
            break;
        case SQL_TYPE_DATE:
            c.def.type = FieldType::Date;
            break;
        case SQL_TIMESTAMP:
            c.def.type = FieldType::DateTime;
            break;
        case SQL_BLOB:
            c.def.type = FieldType::Memo;
            break;
        case SQL_BOOLEAN:
            c.def.type = FieldType::Integer;
            break;
        case SQL_TEXT:
        case SQL_VARYING:
            c.def.type = FieldType::String;
            c.def.size = static_cast<int>(c.length) / bytesPerChar(c.charSet);
            break;
        case SQL_TYPE_TIME:
            c.def.type = FieldType::String;
            c.def.size = 12;
            break;
        default: // SQL_NULL and anything exotic
            c.def.type = FieldType::String;
            c.def.size = std::max(1, static_cast<int>(c.length));
            break;
        }
        cols.push_back(std::move(c));
    }
    return cols;
}

std::atomic<long long> blobReads{0};

QString readBlob(ThrowStatusWrapper& st, IAttachment* att, ITransaction* tra, ISC_QUAD* id, unsigned charSet)
{
    blobReads.fetch_add(1, std::memory_order_relaxed);
    IBlob* blob = att->openBlob(&st, tra, id, 0, nullptr);
    QByteArray bytes;
    char buf[16384];
    try {
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(&st, sizeof buf, buf, &got);
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                bytes.append(buf, static_cast<qsizetype>(got));
            else
                break;
        }
        blob->close(&st);
    } catch (...) {
        blob->release();
        throw;
    }
    return decodeText(bytes.constData(), static_cast<int>(bytes.size()), charSet);
}

Value readColumn(ThrowStatusWrapper& st, IAttachment* att, ITransaction* tra, const Column& c,
                 const unsigned char* buf)
{
    if (*reinterpret_cast<const short*>(buf + c.nullOffset)) return Value();
    const unsigned char* p = buf + c.offset;
    switch (c.type) {
    case SQL_SHORT: {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        return c.scale < 0 ? Value(Money::fromScaled(v, c.scale)) : Value(int32_t(v));
    }
    case SQL_LONG: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return c.scale < 0 ? Value(Money::fromScaled(v, c.scale)) : Value(v);
    }
    case SQL_INT64: {
        int64_t v;
        std::memcpy(&v, p, sizeof v);
        if (c.scale < 0) {
            try {
                return Value(Money::fromScaled(v, c.scale));
            } catch (const MoneyOverflow&) {
                throw SqlError(QStringLiteral("Valor fora do limite na coluna %1").arg(c.name).toStdString());
            }
        }
        return Value(v);
    }
    case SQL_FLOAT: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return Value(double(v));
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, p, sizeof v);
        return Value(v);
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof d);
        return Value(decodeDate(d));
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        return Value(QDateTime(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time)));
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, sizeof t);
        return Value(decodeTime(t).toString(QStringLiteral("HH:mm:ss")));
    }
    case SQL_BOOLEAN:
        return Value(int32_t(*p ? 1 : 0));
    case SQL_TEXT: {
        // Fixed-length text arrives padded with blanks to the column's width;
        // like the product's original driver we hand it over trimmed on the
        // right, so "T" compares equal to "T" whatever the column's width.
        int len = static_cast<int>(c.length);
        const char* s = reinterpret_cast<const char*>(p);
        while (len > 0 && s[len - 1] == ' ') --len;
        return Value(decodeText(s, len, c.charSet));
    }
    case SQL_VARYING: {
        uint16_t len;
        std::memcpy(&len, p, sizeof len);
        return Value(decodeText(reinterpret_cast<const char*>(p + 2), len, c.charSet));
    }
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, p, sizeof id);
        return Value(readBlob(st, att, tra, &id, c.charSet));
    }
    default:
        return Value();
    }
}

// ---------------------------------------------------------------------------
// Input parameters: the statement's own description, with each parameter
// re-typed after the Value bound to it; the engine converts to the column's
// type (exactly, for decimals).

class InputMessage {
public:
    ~InputMessage() { reset(); }

    void reset()
    {
        if (meta_) meta_->release();
        meta_ = nullptr;
        if (declared_) declared_->release();
        declared_ = nullptr;
        kinds_.clear();
        caps_.clear();
        offsets_.clear();
        nullOffsets_.clear();
        count_ = 0;
    }

    IMessageMetadata* meta() const { return meta_; }
    unsigned char* buffer() { return buf_.empty() ? nullptr : buf_.data(); }

    // Binds `params` for `stmt`; the statement's own description is fetched
    // once and the re-typed one is rebuilt only when a value's kind changes
    // or a text outgrows its room (bulk loads bind millions of rows).
    void bind(ThrowStatusWrapper& st, IStatement* stmt, const std::vector<Value>& params)
    {
        if (!declared_) {
            declared_ = stmt->getInputMetadata(&st);
            count_ = declared_->getCount(&st);
        }
        const unsigned n = count_;
        if (params.size() != n)
            throw SqlError(QStringLiteral("Número de parâmetros incorreto: a instrução espera %1, foram dados %2")
                               .arg(n)
                               .arg(params.size())
                               .toStdString());
        if (n == 0) return;

        // Kind of each parameter from its value; null keeps the kind in use.
        kindsNow_.assign(n, -1);
        capsNow_.assign(n, 0);
        texts_.resize(n);
        bool rebuild = !meta_ || kinds_.size() != n;
        for (unsigned i = 0; i < n; ++i) {
            const Value& v = params[i];
            int k = v.isNull() ? -1 : static_cast<int>(v.storage().index());
            if (k < 0) k = rebuild ? -1 : kinds_[i];
            kindsNow_[i] = k;
            if (k == 1) {
                texts_[i] = v.isNull() ? QByteArray() : v.get<QString>().toUtf8();
                capsNow_[i] = rebuild ? 0 : caps_[i];
                if (static_cast<unsigned>(texts_[i].size()) > capsNow_[i]) {
                    capsNow_[i] = std::max<unsigned>(64, std::bit_ceil(static_cast<unsigned>(texts_[i].size())));
                    rebuild = true;
                }
            }
            if (!rebuild && k != kinds_[i]) rebuild = true;
        }
        if (rebuild) {
            IMetadataBuilder* b = declared_->getBuilder(&st);
            struct RelB {
                IMetadataBuilder* b;
                ~RelB() { b->release(); }
            } relb{b};
            for (unsigned i = 0; i < n; ++i) {
                // Type, character set (text only), length and scale of parameter i.
                auto describe = [&](unsigned type, unsigned length, int scale, int charSet = -1) {
                    b->setType(&st, i, type);
                    if (charSet >= 0) b->setCharSet(&st, i, unsigned(charSet));
                    b->setLength(&st, i, length);
                    b->setScale(&st, i, scale);
                };
                switch (kindsNow_[i]) {
                case 1: describe(SQL_VARYING, std::max(capsNow_[i], 1u), 0, 4); break; // QString, UTF8
                case 2: describe(SQL_INT64, sizeof(int64_t), -4); break;              // Money
                case 3: describe(SQL_LONG, sizeof(int32_t), 0); break;                // int32
                case 4: describe(SQL_INT64, sizeof(int64_t), 0); break;               // int64
                case 5: describe(SQL_DOUBLE, sizeof(double), 0); break;               // double
                case 6: describe(SQL_TYPE_DATE, sizeof(ISC_DATE), 0); break;          // QDate
                case 7: describe(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP), 0); break;     // QDateTime
                default: break; // null: the engine's own description
                }
            }
            IMessageMetadata* m = b->getMetadata(&st);
            if (meta_) meta_->release();
            meta_ = m;
            kinds_ = kindsNow_;
            caps_ = capsNow_;
            buf_.assign(meta_->getMessageLength(&st), 0);
            offsets_.resize(n);
            nullOffsets_.resize(n);
            for (unsigned i = 0; i < n; ++i) {
                offsets_[i] = meta_->getOffset(&st, i);
                nullOffsets_[i] = meta_->getNullOffset(&st, i);
            }
        }

        for (unsigned i = 0; i < n; ++i) {
            const Value& v = params[i];
            unsigned char* p = buf_.data() + offsets_[i];
            const short nullFlag = v.isNull() ? -1 : 0;
            std::memcpy(buf_.data() + nullOffsets_[i], &nullFlag, sizeof nullFlag);
            if (v.isNull()) continue;
            switch (v.storage().index()) {
            case 1: {
                const QByteArray& t = texts_[i];
                const uint16_t len = static_cast<uint16_t>(t.size());
                std::memcpy(p, &len, sizeof len);
                std::memcpy(p + 2, t.constData(), static_cast<size_t>(t.size()));
                break;
            }
            case 2: {
                const int64_t raw = v.get<Money>().raw();
                std::memcpy(p, &raw, sizeof raw);
                break;
            }
            case 3: {
                const int32_t x = v.get<int32_t>();
                std::memcpy(p, &x, sizeof x);
                break;
            }
            case 4: {
                const int64_t x = v.get<int64_t>();
                std::memcpy(p, &x, sizeof x);
                break;
            }
            case 5: {
                const double x = v.get<double>();
                std::memcpy(p, &x, sizeof x);
                break;
            }
            case 6: {
                const ISC_DATE d = encodeDate(v.get<QDate>());
                std::memcpy(p, &d, sizeof d);
                break;
            }
            case 7: {
                const QDateTime& dt = v.get<QDateTime>();
                ISC_TIMESTAMP ts{encodeDate(dt.date()), encodeTime(dt.time())};
                std::memcpy(p, &ts, sizeof ts);
                break;
            }
            default:
                break;
            }
        }
    }

private:
    IMessageMetadata* declared_ = nullptr;
    unsigned count_ = 0;
    IMessageMetadata* meta_ = nullptr;
    std::vector<int> kinds_, kindsNow_;
    std::vector<unsigned> caps_, capsNow_;
    std::vector<unsigned> offsets_, nullOffsets_;
    std::vector<QByteArray> texts_;
    std::vector<unsigned char> buf_;
};

std::vector<unsigned char> tpb(bool readOnly)
{
    std::vector<unsigned char> t{isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version};
    if (readOnly) {
        t.push_back(isc_tpb_read);
        t.push_back(isc_tpb_nowait);
    } else {
        t.push_back(isc_tpb_write);
        t.push_back(isc_tpb_wait);
    }
    return t;
}

// The client arms its own actions for SIGINT and SIGTERM when it loads and
// attaches: the program's are put back once it is done, whatever the outcome.
struct AcoesDoPrograma {
    ~AcoesDoPrograma() { sinais::restauraAcoes(); }
};

// Opens an attachment with the connection's parameters.
IAttachment* attachWith(const ClientLib& lib, const ConnectionParams& params)
{
    const AcoesDoPrograma acoes;
    IMaster* master = lib.master;
    // The password comes from the parameters or, as Firebird's own tools do,
    // from ISC_PASSWORD; it never appears in an error text.
    QString password = params.password;
    if (password.isEmpty()) password = qEnvironmentVariable("ISC_PASSWORD");

    return guarded(master, [&](ThrowStatusWrapper& st) {
        IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        struct Rel {
            IXpbBuilder* b;
            ~Rel() { b->dispose(); }
        } rel{dpb};
        if (!params.userName.isEmpty()) dpb->insertString(&st, isc_dpb_user_name, params.userName.toUtf8().constData());
        if (!password.isEmpty()) dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
        if (!params.roleName.isEmpty()) dpb->insertString(&st, isc_dpb_sql_role_name, params.roleName.toUtf8().constData());
        const QString cs = params.charset.isEmpty() ? QStringLiteral("UTF8") : params.charset;
        dpb->insertString(&st, isc_dpb_lc_ctype, cs.toUtf8().constData());
        dpb->insertInt(&st, isc_dpb_sql_dialect, params.sqlDialect > 0 ? params.sqlDialect : 3);
        IProvider* prov = master->getDispatcher();
        struct RelP {
            IProvider* p;
            ~RelP() { p->release(); }
        } relp{prov};
        const QByteArray path = params.database.toUtf8();
        return prov->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    });
}

constexpr int kIscCancelled = 335544794;

// The user asked for it: one sentence, without the engine's own text (it
// only says the same in English).
SqlError cancelledError(const SqlError* cause = nullptr)
{
    const std::string text = erros::tipoErroBanco(kIscCancelled).toStdString();
    return SqlError(text, kIscCancelled, cause && cause->lostConnection(), kIscCancelled);
}

SqlError lostError(const SqlError& cause, const SqlError* reconnect)
{
    QString text = QStringLiteral("A conexão com o servidor do banco de dados foi perdida");
    if (reconnect)
        text += QStringLiteral(" e não pôde ser restabelecida. Tente novamente quando o servidor voltar.");
    else
        text += QStringLiteral(". A conexão foi restabelecida; repita a operação.");
    text += QStringLiteral("\nDetalhe: ") + QString::fromUtf8((reconnect ? reconnect : &cause)->what());
    return SqlError(text.toStdString(), cause.code(), true, cause.kind());
}

} // namespace

void shutdownDatabaseEngine(unsigned timeoutMs)
{
    std::vector<void*> handles;
    {
        LoadedClients& clients = loadedClients();
        std::lock_guard lock(clients.mutex);
        for (const auto& [file, lib] : clients.byFile) handles.push_back(lib.handle);
    }
    using Shutdown = int (*)(unsigned int, const int);
    for (void* h : handles)
        if (auto shutdown = reinterpret_cast<Shutdown>(dlsym(h, "fb_shutdown"))) {
            endedBySignal = true;   // no reconnection from here on
            shutdown(timeoutMs, fb_shutrsn_signal);
        }
}

// ---------------------------------------------------------------------------

class PreparedStatement;

struct SqlConnection::Impl {
    ClientLib lib;
    IAttachment* att = nullptr;
    ITransaction* tra = nullptr; // explicit transaction
    std::set<PreparedStatement*> statements;
    const ConnectionParams* params = nullptr; // the owner's
    // The server connection was lost: the next action attaches again.
    bool lost = false;
    // Guards `att` between the thread running a statement and the UI
    // thread cancelling it.
    std::mutex attMutex;

    ITransaction* begin(ThrowStatusWrapper& st, bool readOnly)
    {
        const auto t = tpb(readOnly);
        return att->startTransaction(&st, static_cast<unsigned>(t.size()), t.data());
    }

    void requireOpen() const
    {
        if (!att && !lost) throw SqlError("A conexão com o banco de dados não está aberta");
    }

    void forgetStatements();

    // Lets a broken attachment go without waiting for the server.
    void dropAttachment()
    {
        if (endedBySignal) {
            statements.clear();
            std::lock_guard g(attMutex);
            tra = nullptr;
            att = nullptr;
            lost = true;
            return;
        }
        forgetStatements();
        IAttachment* old = nullptr;
        {
            // Taken out first: a cancel from the UI thread never waits on
            // the detach below.
            std::lock_guard g(attMutex);
            old = att;
            att = nullptr;
        }
        CheckStatusWrapper quiet(lib.master->getStatus());
        if (tra) {
            tra->release();
            tra = nullptr;
        }
        if (old) {
            old->detach(&quiet);
            if (quiet.getState() & IStatus::STATE_ERRORS) old->release();
        }
        quiet.dispose();
        lost = true;
    }

    // Attaches again after a lost connection; throws when it cannot.
    void reconnect()
    {
        IAttachment* a = attachWith(lib, *params);
        std::lock_guard g(attMutex);
        att = a;
        lost = false;
    }

    // Asks the engine to stop the statement running on this connection
    // (UI thread). `hard`: drop the connection so that a thread waiting on
    // a frozen server returns.
    void cancel(bool hard)
    {
        std::lock_guard g(attMutex);
        if (!att) return;
        CheckStatusWrapper st(lib.master->getStatus());
        att->cancelOperation(&st, hard ? fb_cancel_abort : fb_cancel_raise);
        st.dispose();
    }

    // Runs `sql` and hands every row to `onRow` (false stops the fetch).
    // Off the UI thread while a progress window is up (see espera.h). A lost
    // connection is attached again once: a read is then run again
    // (`restart` forgets the rows of the failed try), a write fails with
    // the message that the connection was lost.
    void run(const QString& sql, const std::vector<Value>& params, std::vector<FieldDef>* defs,
             const std::function<bool(std::vector<Value>&&)>& onRow, int* affected, bool readOnly,
             const std::function<void()>& restart = {})
    {
        requireOpen();
        if (espera::aguardando())
            throw SqlError("Outra operação do banco de dados está em andamento; aguarde o seu fim.");
        if (espera::cancelamentoPedido()) throw cancelledError();
        espera::executa(
            [&] {
                try {
                    runOnce(sql, params, defs, onRow, affected, readOnly);
                } catch (const SqlError& e) {
                    if (espera::cancelamentoPedido()) {
                        if (e.lostConnection()) dropAttachment();
                        throw cancelledError(&e);
                    }
                    if (!e.lostConnection() || endedBySignal) throw;
                    const bool inTransaction = tra != nullptr;
                    dropAttachment();
                    try {
                        reconnect();
                    } catch (const SqlError& r) {
                        throw lostError(e, &r);
                    }
                    if (inTransaction || !readOnly) throw lostError(e, nullptr);
                    if (restart) restart();
                    runOnce(sql, params, defs, onRow, affected, readOnly);
                }
            },
            [this](bool hard) { cancel(hard); });
        // Cancelled while the engine was not listening (a frozen server
        // that came back after the statement): the run stops all the same.
        if (espera::cancelamentoPedido()) throw cancelledError();
    }

    void runOnce(const QString& sql, const std::vector<Value>& params, std::vector<FieldDef>* defs,
                 const std::function<bool(std::vector<Value>&&)>& onRow, int* affected, bool readOnly)
    {
        if (lost) {
            try {
                reconnect();
            } catch (const SqlError& r) {
                throw SqlError(QStringLiteral("A conexão com o servidor do banco de dados foi perdida e não pôde "
                                              "ser restabelecida. Tente novamente quando o servidor voltar.\n"
                                              "Detalhe: %1")
                                   .arg(QString::fromUtf8(r.what()))
                                   .toStdString(),
                               r.code(), true, r.kind());
            }
        }
        guarded(lib.master, [&](ThrowStatusWrapper& st) {
            const bool own = (tra == nullptr);
            ITransaction* t = own ? begin(st, readOnly) : tra;
            IStatement* stmt = nullptr;
            IResultSet* rs = nullptr;
            IMessageMetadata* outMeta = nullptr;
            try {
                const QByteArray text = sql.toUtf8();
                stmt = att->prepare(&st, t, 0, text.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
                InputMessage in;
                in.bind(st, stmt, params);
                outMeta = stmt->getOutputMetadata(&st);
                const std::vector<Column> cols = describeOutput(st, outMeta);
                if (defs) {
                    defs->clear();
                    for (const Column& c : cols) defs->push_back(c.def);
                }
                std::vector<unsigned char> buf(outMeta->getMessageLength(&st));
                const unsigned type = stmt->getType(&st);
                if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
                    rs = stmt->openCursor(&st, t, in.meta(), in.buffer(), outMeta, 0);
                    while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
                        std::vector<Value> row;
                        row.reserve(cols.size());
                        for (const Column& c : cols) row.push_back(readColumn(st, att, t, c, buf.data()));
                        if (onRow && !onRow(std::move(row))) break;
                    }
                    rs->close(&st);
                    rs = nullptr;
                } else {
                    stmt->execute(&st, t, in.meta(), in.buffer(), cols.empty() ? nullptr : outMeta,
                                  cols.empty() ? nullptr : buf.data());
                    if (!cols.empty() && onRow) {
                        std::vector<Value> row;
                        for (const Column& c : cols) row.push_back(readColumn(st, att, t, c, buf.data()));
                        onRow(std::move(row));
                    }
                }
                if (affected) *affected = static_cast<int>(stmt->getAffectedRecords(&st));
                outMeta->release();
                outMeta = nullptr;
                stmt->free(&st);
                stmt = nullptr;
                if (own) t->commit(&st);
            } catch (...) {
                if (rs) rs->release();
                if (outMeta) outMeta->release();
                if (stmt) stmt->release();
                if (own) {
                    CheckStatusWrapper quiet(lib.master->getStatus());
                    t->rollback(&quiet);
                    if (quiet.getState() & IStatus::STATE_ERRORS) t->release();
                    quiet.dispose();
                }
                throw;
            }
        });
    }
};

class PreparedStatement : public SqlConnection::Statement {
public:
    PreparedStatement(SqlConnection::Impl* d, IStatement* stmt) : d_(d), stmt_(stmt) { d_->statements.insert(this); }
    ~PreparedStatement() override
    {
        if (d_) {
            d_->statements.erase(this);
            drop();
        }
    }

    void execute(const std::vector<Value>& params) override
    {
        if (!d_ || !stmt_) throw SqlError("A instrução preparada pertence a uma conexão já fechada");
        guarded(d_->lib.master, [&](ThrowStatusWrapper& st) {
            const bool own = (d_->tra == nullptr);
            ITransaction* t = own ? d_->begin(st, false) : d_->tra;
            try {
                in_.bind(st, stmt_, params);
                stmt_->execute(&st, t, in_.meta(), in_.buffer(), nullptr, nullptr);
                if (own) t->commit(&st);
            } catch (...) {
                if (own) {
                    CheckStatusWrapper quiet(d_->lib.master->getStatus());
                    t->rollback(&quiet);
                    if (quiet.getState() & IStatus::STATE_ERRORS) t->release();
                    quiet.dispose();
                }
                throw;
            }
        });
    }

    // The engine is gone (shut down on a signal): forget its statement.
    void abandon()
    {
        stmt_ = nullptr;
        d_ = nullptr;
    }

    // The connection is closing: release the engine's statement.
    void detach()
    {
        drop();
        d_ = nullptr;
    }

private:
    void drop()
    {
        in_.reset();
        if (stmt_) {
            CheckStatusWrapper quiet(d_->lib.master->getStatus());
            stmt_->free(&quiet);
            if (quiet.getState() & IStatus::STATE_ERRORS) stmt_->release();
            quiet.dispose();
            stmt_ = nullptr;
        }
    }

    SqlConnection::Impl* d_;
    IStatement* stmt_;
    InputMessage in_;
};

void SqlConnection::Impl::forgetStatements()
{
    for (PreparedStatement* s : std::vector<PreparedStatement*>(statements.begin(), statements.end())) s->detach();
    statements.clear();
}

// ---------------------------------------------------------------------------

std::function<void(const SqlConnection&, const QString&)> SqlConnection::onStatement;

long long SqlConnection::blobsRead() { return blobReads.load(std::memory_order_relaxed); }

SqlConnection::SqlConnection() : d_(std::make_unique<Impl>()) {}

SqlConnection::~SqlConnection()
{
    try {
        close();
    } catch (...) {
    }
}

bool SqlConnection::connected() const { return d_->att != nullptr || d_->lost; }

void SqlConnection::open()
{
    if (d_->att || d_->lost) return;
    if (beforeConnect) beforeConnect(*this);
    d_->lib = loadClient(params_.clientLibrary);
    d_->params = &params_;
    IAttachment* a = attachWith(d_->lib, params_);
    std::lock_guard g(d_->attMutex);
    d_->att = a;
}

void SqlConnection::close()
{
    d_->lost = false;
    if (!d_->att) return;
    if (endedBySignal) {
        // The engine has shut every attachment down and let its objects go:
        // nothing of them may be touched any more.
        for (PreparedStatement* s : std::vector<PreparedStatement*>(d_->statements.begin(), d_->statements.end()))
            s->abandon();
        d_->statements.clear();
        std::lock_guard g(d_->attMutex);
        d_->tra = nullptr;
        d_->att = nullptr;
        return;
    }
    d_->forgetStatements();
    IMaster* master = d_->lib.master;
    CheckStatusWrapper quiet(master->getStatus());
    if (d_->tra) {
        d_->tra->rollback(&quiet);
        if (quiet.getState() & IStatus::STATE_ERRORS) d_->tra->release();
        quiet.init();
        d_->tra = nullptr;
    }
    std::lock_guard g(d_->attMutex);
    d_->att->detach(&quiet);
    if (quiet.getState() & IStatus::STATE_ERRORS) d_->att->release();
    quiet.dispose();
    d_->att = nullptr;
}

void SqlConnection::select(const QString& sql, ClientDataSet& out, const std::vector<Value>& params)
{
    if (onStatement) onStatement(*this, sql);
    std::vector<FieldDef> defs;
    std::vector<std::vector<Value>> rows;
    d_->run(sql, params, &defs,
            [&](std::vector<Value>&& r) {
                rows.push_back(std::move(r));
                return true;
            },
            nullptr, true, [&] { rows.clear(); });
    out.assignResult(std::move(defs), std::move(rows));
}

void SqlConnection::selectEach(const QString& sql, std::vector<FieldDef>& defs,
                               const std::function<void(std::vector<Value>&&)>& eachRow, const std::function<void()>& restart)
{
    if (onStatement) onStatement(*this, sql);
    d_->run(sql, {}, &defs,
            [&](std::vector<Value>&& r) {
                eachRow(std::move(r));
                return true;
            },
            nullptr, true, restart);
}

Value SqlConnection::selectValue(const QString& sql, const std::vector<Value>& params)
{
    if (onStatement) onStatement(*this, sql);
    Value result;
    d_->run(sql, params, nullptr,
            [&](std::vector<Value>&& r) {
                if (!r.empty()) result = std::move(r[0]);
                return false;
            },
            nullptr, true);
    return result;
}

int SqlConnection::execute(const QString& sql, const std::vector<Value>& params)
{
    if (onStatement) onStatement(*this, sql);
    int affected = 0;
    d_->run(sql, params, nullptr, nullptr, &affected, false);
    return affected;
}

void SqlConnection::startTransaction()
{
    d_->requireOpen();
    if (d_->tra) throw SqlError("Já existe uma transação aberta nesta conexão");
    if (d_->lost) d_->runOnce(QStringLiteral("SELECT 1 FROM RDB$DATABASE"), {}, nullptr, nullptr, nullptr, true);
    d_->tra = guarded(d_->lib.master, [&](ThrowStatusWrapper& st) { return d_->begin(st, false); });
}

void SqlConnection::commit()
{
    if (!d_->tra) throw SqlError("Não há transação aberta para confirmar");
    guarded(d_->lib.master, [&](ThrowStatusWrapper& st) { d_->tra->commit(&st); });
    d_->tra = nullptr;
}

void SqlConnection::rollback()
{
    if (!d_->tra) return;
    ITransaction* t = d_->tra;
    d_->tra = nullptr;
    guarded(d_->lib.master, [&](ThrowStatusWrapper& st) { t->rollback(&st); });
}

bool SqlConnection::inTransaction() const { return d_->tra != nullptr; }

std::unique_ptr<SqlConnection::Statement> SqlConnection::prepare(const QString& sql)
{
    d_->requireOpen();
    if (d_->lost) d_->runOnce(QStringLiteral("SELECT 1 FROM RDB$DATABASE"), {}, nullptr, nullptr, nullptr, true);
    IStatement* stmt = guarded(d_->lib.master, [&](ThrowStatusWrapper& st) {
        const bool own = (d_->tra == nullptr);
        ITransaction* t = own ? d_->begin(st, true) : d_->tra;
        IStatement* s = nullptr;
        try {
            const QByteArray text = sql.toUtf8();
            s = d_->att->prepare(&st, t, 0, text.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
            if (own) t->commit(&st);
        } catch (...) {
            if (own) {
                CheckStatusWrapper quiet(d_->lib.master->getStatus());
                t->rollback(&quiet);
                if (quiet.getState() & IStatus::STATE_ERRORS) t->release();
                quiet.dispose();
            }
            throw;
        }
        return s;
    });
    return std::make_unique<PreparedStatement>(d_.get(), stmt);
}

void SqlConnection::createDatabase(const QString& path, const QString& userName, const QString& password,
                                   const QString& charset, int pageSize)
{
    createDatabase(path, userName, password, charset, pageSize, true);
}

void SqlConnection::createDatabase(const QString& path, const QString& userName, const QString& password,
                                   const QString& charset, int pageSize, bool forcedWrites)
{
    ClientLib lib = loadClient(QString());
    const AcoesDoPrograma acoes;
    IMaster* master = lib.master;
    QString pwd = password;
    if (pwd.isEmpty()) pwd = qEnvironmentVariable("ISC_PASSWORD");
    guarded(master, [&](ThrowStatusWrapper& st) {
        IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        struct Rel {
            IXpbBuilder* b;
            ~Rel() { b->dispose(); }
        } rel{dpb};
        if (!userName.isEmpty()) dpb->insertString(&st, isc_dpb_user_name, userName.toUtf8().constData());
        if (!pwd.isEmpty()) dpb->insertString(&st, isc_dpb_password, pwd.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_set_db_charset, (charset.isEmpty() ? QStringLiteral("WIN1252") : charset)
                                                          .toUtf8()
                                                          .constData());
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        dpb->insertInt(&st, isc_dpb_page_size, pageSize > 0 ? pageSize : 8192);
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        dpb->insertInt(&st, isc_dpb_force_write, forcedWrites ? 1 : 0);
        IProvider* prov = master->getDispatcher();
        struct RelP {
            IProvider* p;
            ~RelP() { p->release(); }
        } relp{prov};
        const QByteArray file = path.toUtf8();
        IAttachment* att = prov->createDatabase(&st, file.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        att->detach(&st);
    });
}
