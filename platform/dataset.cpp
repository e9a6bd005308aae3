/*
 * Keeps a table of rows in memory, loaded from and saved to XML data packet files, with a cursor
 * over the rows that pass an optional filter, ordered by optional index fields. Edits go into a
 * one-row buffer that post() stores and puts back in index order; navigation and searches post a
 * pending edit first. Every file write goes to a locked temporary file beside the target and is
 * renamed over it. Writers in different processes are kept apart by a lock file per target, which
 * a background thread rewrites while it is held so that waiting processes can tell a live holder
 * from an abandoned one. saveMerging merges this dataset's changes with changes made to the file
 * since it was read, and saveQuery streams a query result into a packet file, optionally sorted by
 * a last key column.
 */
#include "dataset.h"

#include "textoerro.h"

#include "datapacket.h"
#include "dataset_query.h"
#include "dsfilter.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// When set, every AtomicFile made afterwards writes only half of what it is given and then fails
// as if the disk were full.
std::atomic<bool> g_failWrites{false};
// Milliseconds that commit() sleeps between writing the temporary file and checking the lock,
// widening the window in which another save can take over.
std::atomic<int> g_writeDelayMs{0};
// Guards g_failNextPrefix, which any saving thread may read and clear.
QMutex g_failNextMutex;
// A file-name prefix whose next write is to fail; cleared by the first write that matches it.
QString g_failNextPrefix;

// Whether this write of `fileName` is the one failNextWriteForTesting asked for.
bool failThisWrite(const QString& fileName)
{
    // The prefix is consumed by its first match, case-insensitively: with "cli" set, a write of
    // "CLIENTES.xml" fails and the next write of it succeeds.
    QMutexLocker lock(&g_failNextMutex);
    if (g_failNextPrefix.isEmpty() || !fileName.startsWith(g_failNextPrefix, Qt::CaseInsensitive)) return false;
    g_failNextPrefix.clear();
    return true;
}

// Every error of this file leaves as a DataSetError carrying the message as UTF-8 text.
[[noreturn]] void raise(const QString& msg) { throw DataSetError(msg.toStdString()); }

QString shortText(const QString& s)
{
    // A 70-character text becomes its first 57 characters plus "...", 60 in all; texts of 60
    // characters or fewer are returned unchanged.
    return s.size() > 60 ? s.left(57) + QStringLiteral("...") : s;
}

[[noreturn]] void invalidFor(const QString& text, const FieldDef& f)
{
    // Uses the shortened text, so that a very long rejected value does not swamp the message.
    raise(QStringLiteral("'%1' não é um valor válido para o campo %2").arg(shortText(text), f.name));
}

QDate parseDate(const QString& s)
{
    // Formats are tried in order and the first valid reading wins; text matching none gives an
    // invalid QDate, which the callers turn into an error.
    for (const char* f : {"yyyy-MM-dd", "dd/MM/yyyy", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(s, QString::fromLatin1(f));
        if (d.isValid()) return d;
    }
    return QDate();
}

QDateTime parseDateTime(const QString& s)
{
    // Date-time formats with and without seconds or milliseconds; when none fits, a plain date is
    // tried and taken as midnight of that day.
    for (const char* f : {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss", "dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm",
                          "yyyy-MM-ddTHH:mm:ss.zzz"}) {
        const QDateTime d = QDateTime::fromString(s, QString::fromLatin1(f));
        if (d.isValid()) return d;
    }
    const QDate d = parseDate(s);
    // A bare date such as the compact packet form gives that day at 00:00; anything else gives an
    // invalid QDateTime.
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

// Converts a value given to a field into the field's own type.
Value convertFor(const Value& v, const FieldDef& f)
{
    // A null value stays null whatever the field type, so clearing a field never fails.
    if (v.isNull()) return v;
    // Text is handled apart from other types so that it can be trimmed and parsed; other values go
    // through Value's own conversions.
    const bool isText = v.is<QString>();
    const QString text = isText ? v.get<QString>() : QString();
    try {
        switch (f.type) {
        case FieldType::String: {
            // The limit is counted in QString units; a size of 0 or less means no limit, as with
            // fields whose width is still unknown.
            QString s = isText ? text : v.toString();
            if (f.size > 0 && s.size() > f.size)
                raise(QStringLiteral("O texto '%1' é maior que o campo %2 (%3 caracteres)").arg(shortText(s), f.name).arg(f.size));
            return Value(s);
        }
        // Memo fields take any length.
        case FieldType::Memo: return Value(isText ? text : v.toString());
        case FieldType::Money: {
            // Blank text means no value; surrounding spaces are ignored before Money::parse, while
            // the error still quotes the text as typed.
            if (isText) {
                const QString t = text.trimmed();
                if (t.isEmpty()) return Value();
                const auto m = Money::parse(t);
                if (!m) invalidFor(text, f);
                return Value(*m);
            }
            // Dates have no money meaning and are refused rather than converted.
            if (v.is<QDate>() || v.is<QDateTime>()) invalidFor(v.toString(), f);
            return Value(v.toMoney());
        }
        case FieldType::Integer:
        case FieldType::LargeInt: {
            int64_t x = 0;
            // Text is trimmed and read as a 64-bit integer: " 42 " gives 42, while "4.5" or "abc"
            // are refused.
            if (isText) {
                const QString t = text.trimmed();
                if (t.isEmpty()) return Value();
                bool ok = false;
                x = t.toLongLong(&ok);
                if (!ok) invalidFor(text, f);
            } else if (v.is<Money>()) {
                const Money m = v.get<Money>();
                if (m.raw() % Money::kScale != 0) invalidFor(m.toString(), f);
                x = m.raw() / Money::kScale;
            } else if (v.is<QDate>() || v.is<QDateTime>()) {
                invalidFor(v.toString(), f);
            } else {
                x = v.toInt64();
            }
            // The 64-bit value is checked against the 32-bit range: 3000000000 is refused for an
            // Integer field but kept for a LargeInt field.
            if (f.type == FieldType::Integer) {
                if (x > INT32_MAX || x < INT32_MIN) invalidFor(QString::number(x), f);
                return Value(static_cast<int32_t>(x));
            }
            return Value(static_cast<int64_t>(x));
        }
        case FieldType::Float: {
            if (isText && text.trimmed().isEmpty()) return Value();
            if (v.is<QDate>() || v.is<QDateTime>()) invalidFor(v.toString(), f);
            return Value(v.toDouble());
        }
        case FieldType::Date: {
            // A date-time keeps only its date part; text is parsed by parseDate; numbers and other
            // kinds are refused.
            if (v.is<QDate>()) return v;
            if (v.is<QDateTime>()) return Value(v.get<QDateTime>().date());
            if (isText) {
                if (text.trimmed().isEmpty()) return Value();
                const QDate d = parseDate(text.trimmed());
                if (!d.isValid()) invalidFor(text, f);
                return Value(d);
            }
            invalidFor(v.toString(), f);
        }
        case FieldType::DateTime: {
            // A date becomes midnight of that day; text goes through parseDateTime, which also
            // accepts plain dates.
            if (v.is<QDateTime>()) return v;
            if (v.is<QDate>()) return Value(QDateTime(v.get<QDate>(), QTime(0, 0)));
            if (isText) {
                if (text.trimmed().isEmpty()) return Value();
                const QDateTime d = parseDateTime(text.trimmed());
                if (!d.isValid()) invalidFor(text, f);
                return Value(d);
            }
            invalidFor(v.toString(), f);
        }
        }
    } catch (const DataSetError&) {
        // This file's own messages pass through unchanged.
        throw;
    } catch (const std::exception&) {
        // Any other exception from a Value conversion becomes the usual invalid-value message
        // naming the field.
        invalidFor(v.toString(), f);
    }
    // Every case above returns or throws, so only a type outside those cases reaches here, and its
    // value is kept unchanged.
    return v;
}

QString errnoText(int e) { return erros::textoSistema(e); }

// Temporary files of an atomic save: ".<name>.<unique>.tmp" beside the file.
// The writer holds an exclusive lock on its temporary file until it has been
// renamed, so a temporary file nobody holds a lock on was left by a save that
// never finished (a killed process, a power loss).
QString tempPrefix(const QString& fileName) { return QStringLiteral(".") + fileName + QStringLiteral("."); }

// A name no other save picks: the process id alone repeats (containers,
// machines sharing the data folder), so random bits go with it.
QString uniqueTempName(const QFileInfo& target)
{
    // Shared by all threads; with the process id and 64 random bits it keeps names apart even
    // within one process.
    static std::atomic<unsigned> counter{0};
    const quint64 r = QRandomGenerator::system()->generate64();
    // For "cli.xml", process 4321 and counter 0 this gives ".cli.xml.4321-0-" plus 16 hex digits
    // plus ".tmp", in the target's folder.
    return target.absolutePath() + u'/' + tempPrefix(target.fileName()) +
           QStringLiteral("%1-%2-%3.tmp").arg(::getpid()).arg(counter++).arg(r, 16, 16, QChar(u'0'));
}

// Removes the temporary files that unfinished saves of `target` left beside
// it. One that a running save holds is left alone.
void removeStaleTemps(const QString& target)
{
    const QFileInfo fi(target);
    QDir dir(fi.absolutePath());
    const QString prefix = tempPrefix(fi.fileName());
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        // Only names with something between the prefix and ".tmp" count: for ".cli.xml." (9
        // characters) the name must be longer than 13 characters.
        if (!name.startsWith(prefix) || !name.endsWith(QStringLiteral(".tmp")) || name.size() <= prefix.size() + 4)
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        // O_NOFOLLOW keeps a symbolic link from being followed, and O_NONBLOCK keeps a FIFO under
        // such a name from blocking the open.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        // A file that cannot be opened is skipped, not reported.
        if (fd < 0) continue;
        struct stat byFd, byName;
        // Removed only when its lock is free at once, it is a regular file, and its name still
        // leads to the opened file, so a file swapped in after the open is left alone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &byFd) == 0 && S_ISREG(byFd.st_mode) &&
            ::lstat(path.constData(), &byName) == 0 && byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino)
            ::unlink(path.constData());
        ::close(fd); // releases the lock
    }
}

// Makes a rename in `folder` durable. Folders that cannot be synced (some
// network file systems) are taken as they are.
int syncFolder(const QString& folder)
{
    // Returns 0 on success or the errno of the failure.
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened for reading is taken as synced.
    if (fd < 0) return errno == EACCES ? 0 : errno;
    int rc = 0;
    // These codes say the file system does not sync folders; they count as success rather than as
    // a failed save.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS) rc = errno;
    ::close(fd);
    return rc;
}

// Declared ahead because AtomicFile::commit checks the lock that is defined further down.
bool writeLockLost(const QString& target);

// A file written under a temporary name next to `target`, flushed to disk
// and renamed over `target`, then the folder synced: the old file is either
// fully replaced or left as it was, and after a power loss the name shows the
// new file. Temporary files of earlier saves that never finished go first.
// Destroyed before commit(), the temporary file goes and `target` stays.
class AtomicFile {
public:
    // Stale temporaries go before a new one is made; O_EXCL never reuses an existing file, and a
    // clash or a cleaner's removal tries another name, at most nine names in all before failing.
    explicit AtomicFile(const QString& target) : target_(target), fi_(target), targetPath_(QFile::encodeName(target))
    {
        removeStaleTemps(target);
        for (int attempt = 0; fd_ < 0; ++attempt) {
            tmpPath_ = QFile::encodeName(uniqueTempName(fi_));
            // The 0666 mode is reduced by the process umask.
            fd_ = ::open(tmpPath_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0) {
                if (errno == EEXIST && attempt < 8) continue;
                failed(errno);
            }
            // Locked before anything is written (a file system without locks
            // saves unlocked). A cleaner that took the file between its creation
            // and the lock has unlinked it: start again with another name.
            struct stat st;
            // If flock fails the file is kept and written without a lock.
            if (::flock(fd_, LOCK_EX) == 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 0) {
                ::close(fd_);
                fd_ = -1;
                if (attempt >= 8) failed(EAGAIN);
            }
        }
        struct stat st;
        // A replacement keeps the permission bits of the file it replaces; a new target keeps the
        // mode given at creation.
        if (::stat(targetPath_.constData(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
    }
    // Runs the cleanup only while the temporary file is still open, that is, before commit()
    // renamed it or abandon() removed it.
    ~AtomicFile()
    {
        if (fd_ >= 0) {
            ::unlink(tmpPath_.constData());
            ::close(fd_);
        }
    }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(const char* p, qsizetype left)
    {
        // With a simulated failure only half goes out before ENOSPC: for 1000 bytes, 500 are
        // written and the save fails.
        qsizetype allowed = simulateFailure_ ? left / 2 : left;
        // ::write may write less than asked, so the loop continues from where it stopped; EINTR
        // only retries.
        while (left > 0) {
            if (allowed <= 0) abandon(ENOSPC);
            const ssize_t n = ::write(fd_, p, static_cast<size_t>(std::min(left, allowed)));
            if (n < 0) {
                if (errno == EINTR) continue;
                abandon(errno);
            }
            p += n;
            left -= n;
            allowed -= n;
        }
    }
    // Order matters: data synced before the rename, so the name never shows unflushed contents
    // after a crash; lock checked just before the rename; folder synced after it. With flush false
    // neither sync happens.
    void commit(bool flush)
    {
        if (flush && ::fdatasync(fd_) != 0) abandon(errno);
        if (const int ms = g_writeDelayMs.load(); ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
        // Written under the target's lock: only while the lock is still ours.
        if (writeLockLost(target_)) {
            ::unlink(tmpPath_.constData());
            ::close(fd_);
            fd_ = -1;
            throw LockLostError(QStringLiteral("O arquivo %1 não foi gravado: outro usuário passou a gravá-lo durante esta "
                                               "gravação. Tente novamente.")
                                    .arg(target_)
                                    .toStdString());
        }
        // rename replaces the target in one step; a failure removes the temporary file and leaves
        // the target as it was.
        if (::rename(tmpPath_.constData(), targetPath_.constData()) != 0) abandon(errno);
        // The lock goes with the descriptor, once the temporary name is gone.
        const int fd = fd_;
        fd_ = -1;
        // From here on the new contents are already in place under the target's name; a later
        // failure is still reported as a failed save.
        if (::close(fd) != 0 && errno != EINTR) failed(errno);
        if (flush) {
            if (const int e = syncFolder(fi_.absolutePath())) failed(e);
        }
    }

private:
    // Only builds and throws the message; the descriptor is left to the caller or the destructor.
    [[noreturn]] void failed(int e) const
    {
        raise(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(target_, errnoText(e)));
    }
    // Removes the temporary file and marks the descriptor closed, so the destructor has nothing
    // left to do.
    [[noreturn]] void abandon(int e)
    {
        ::unlink(tmpPath_.constData());
        ::close(fd_);
        fd_ = -1;
        failed(e);
    }

    QString target_;
    QFileInfo fi_;
    QByteArray targetPath_;
    QByteArray tmpPath_;
    int fd_ = -1;
    // Initialised after fi_ because it is declared after it; reading it consumes any one-shot
    // failure asked for this file name.
    const bool simulateFailure_ = g_failWrites.load() || failThisWrite(fi_.fileName());
};

// If write or commit throws, the AtomicFile destructor removes the temporary file and the target
// stays as it was.
void writeAtomically(const QString& target, const QByteArray& bytes, bool flush)
{
    AtomicFile f(target);
    f.write(bytes.constData(), bytes.size());
    f.commit(flush);
}

// ---- the lock of a shared file ----------------------------------------------------

std::atomic<int> g_staleAgeMs{0};
// Added to every lock time stamp, so tests can act as a workstation whose clock is off.
std::atomic<qint64> g_clockOffsetMs{0};
// A lock file unchanged for this long is taken as abandoned; its holder rewrites it every tenth of
// it, once a second by default.
constexpr int kDefaultStaleAgeMs = 10000;
// A save waits at most 60 s for another holder before failing.
constexpr int kLockWaitMs = 60000;

// Guards g_waitObserver; each lock copies it once before waiting, so a change during a wait is not
// seen by that wait.
QMutex g_waitObserverMutex;
FileWriteLock::WaitObserver g_waitObserver;

// Locks this thread holds, by lock file (a nested lock waits for nothing).
thread_local QHash<QByteArray, const FileWriteLock*> t_held;

int currentStaleAgeMs()
{
    // A value of 0 or less falls back to the default.
    const int ms = g_staleAgeMs.load();
    return ms > 0 ? ms : kDefaultStaleAgeMs;
}

// What tells this machine from every other: the kernel's boot id and the
// process-id namespace, within which alone a process id means anything.
// Empty when either is unknown (then no lock is judged by its process id).
const QByteArray& thisMachine()
{
    // Computed once per process; an empty result disables judging locks by process id.
    static const QByteArray id = [] {
        QByteArray boot;
        QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        if (f.open(QIODevice::ReadOnly)) boot = f.read(64).trimmed();
        char ns[128];
        const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
        if (boot.isEmpty() || n <= 0) return QByteArray();
        return boot + '/' + QByteArray(ns, static_cast<int>(n));
    }();
    return id;
}

// Lock file text: host, process id, token, machine, beat (16 hex digits, so
// that every rewrite has the same length).
QByteArray lockText(const QByteArray& token, quint64 beat)
{
    // The beat has a fixed width, so every rewrite has the same length as the first text: beat 255
    // becomes "00000000000000ff", and a pwrite at offset 0 leaves no bytes of an older text
    // behind.
    return QSysInfo::machineHostName().toUtf8() + '\n' + QByteArray::number(static_cast<qint64>(::getpid())) + '\n' + token +
           '\n' + thisMachine() + '\n' + QByteArray::number(beat, 16).rightJustified(16, '0') + '\n';
}

// The lock file's modification time from this workstation's clock.
void stampLock(int fd)
{
    // For 1234567 ms, tv_sec is 1234 and tv_nsec 567000000; both access and modification times are
    // set.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch() + g_clockOffsetMs.load();
    struct timespec t[2];
    t[0].tv_sec = t[1].tv_sec = static_cast<time_t>(ms / 1000);
    t[0].tv_nsec = t[1].tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    (void)::futimens(fd, t);
}

// The thread that keeps the locks of this process visibly alive: every tenth
// of the stale age it rewrites each held lock file (a new beat) through the
// descriptor its holder opened, so a save that is slow to write, or a user
// who reads a question, does not stop it.
struct Beats {
    // Guards held and started; run() holds it while beating, so remove() waits for a beat pass in
    // progress.
    std::mutex m;
    std::condition_variable cv;
    struct Held {
        int fd;
        QByteArray token;
        quint64 beat;
    };
    // Keyed by the FileWriteLock's address; each entry holds the descriptor to rewrite, the
    // holder's token and its current beat count.
    std::map<const void*, Held> held;
    bool started = false;

    void add(const void* who, int fd, const QByteArray& token)
    {
        std::lock_guard<std::mutex> l(m);
        // A holder starts at beat 0, the beat its own first text carried.
        held[who] = {fd, token, 0};
        if (!started) {
            started = true;
            // Started with the first lock and detached, since it never ends.
            std::thread([this] { run(); }).detach();
        }
        // The thread may be in a wait measured for another stale age (the
        // tests change it): it starts its beats again from now.
        cv.notify_one();
    }
    void remove(const void* who)
    {
        std::lock_guard<std::mutex> l(m);
        held.erase(who);
    }
    void run()
    {
        std::unique_lock<std::mutex> l(m);
        for (;;) {
            // With the default 10000 ms stale age it waits 1000 ms; never less than 10 ms. A
            // notify ends the wait early, and then every held lock is beaten at once.
            cv.wait_for(l, std::chrono::milliseconds(std::max(10, currentStaleAgeMs() / 10)));
            for (auto& [who, h] : held) {
                const QByteArray text = lockText(h.token, ++h.beat);
                (void)!::pwrite(h.fd, text.constData(), static_cast<size_t>(text.size()), 0);
                stampLock(h.fd);
            }
        }
    }
};

Beats& beats()
{
    static Beats* b = new Beats; // never destroyed: its thread runs to the process's end
    return *b;
}

// What a waiting save sees of a lock file: its identity, time, size and text.
// Any change means its holder is alive.
struct LockSeen {
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 mtimeNs = 0;
    off_t size = 0;
    QByteArray text;
    bool operator==(const LockSeen& o) const
    {
        return dev == o.dev && ino == o.ino && mtimeNs == o.mtimeNs && size == o.size && text == o.text;
    }
    bool operator!=(const LockSeen& o) const { return !(*this == o); }
};

bool seeLock(const QByteArray& path, LockSeen& seen)
{
    // O_NOFOLLOW and O_NONBLOCK keep a link or FIFO under the lock's name from being followed or
    // blocking.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        seen.dev = st.st_dev;
        seen.ino = st.st_ino;
        // Whole nanoseconds, so two beats within the same second still differ.
        seen.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        seen.size = st.st_size;
        char buf[512];
        // Only the first 512 bytes are kept and compared.
        const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
        seen.text = n > 0 ? QByteArray(buf, static_cast<int>(n)) : QByteArray();
    }
    ::close(fd);
    // False when the file cannot be opened or stat'd; the waiting loop then treats the lock as
    // gone and tries to create it again.
    return ok;
}

// A lock file whose holder is a process of this very machine (same boot,
// same process-id namespace) that no longer runs: nobody will remove it.
bool holderIsGone(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split('\n');
    // Needs at least four lines and a machine line equal to this machine's non-empty identity; a
    // lock from another host, boot or namespace is never judged this way.
    if (parts.size() < 4 || thisMachine().isEmpty() || parts[3] != thisMachine()) return false;
    bool ok = false;
    const qint64 pid = parts[1].toLongLong(&ok);
    // kill with signal 0 only checks existence: ESRCH means no such process, while EPERM means one
    // runs under another user, so the lock is kept.
    return ok && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the abandoned lock file `path` as it was `seen`. Another process
// may have broken it and made a fresh lock meanwhile, or its holder may have
// come back to life: the file is first renamed to a name of ours, and put
// back when it is not the one judged abandoned.
void breakStaleLock(const QByteArray& path, const LockSeen& seen)
{
    // A name only this process uses, so two processes breaking the same lock never collide.
    const QByteArray aside = path + '.' + QByteArray::number(static_cast<qint64>(::getpid())) + '-' +
                             QByteArray::number(QRandomGenerator::system()->generate64(), 16) + ".old";
    // If the rename fails, another process has moved or removed the file already; nothing more is
    // done.
    if (::rename(path.constData(), aside.constData()) != 0) return;
    LockSeen moved;
    // A file that changed since it was judged is put back by link, which fails when a new lock
    // already has the name, leaving that new lock in place.
    if (seeLock(aside, moved) && moved != seen) (void)::link(aside.constData(), path.constData());
    ::unlink(aside.constData());
}

// Whether a write of `target` by this thread would go over another's save:
// this thread holds the target's lock, and the lock is no longer its own.
bool writeLockLost(const QString& target)
{
    // Fast path for threads that hold no lock at all.
    if (t_held.isEmpty()) return false;
    const auto it = t_held.constFind(QFile::encodeName(FileWriteLock::lockFileFor(target)));
    // A target whose lock this thread does not hold is never reported as lost.
    return it != t_held.constEnd() && !it.value()->stillHeld();
}

} // namespace

QString FileWriteLock::lockFileFor(const QString& target)
{
    const QFileInfo fi(target);
    // Every letter case of a name is the same file.
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName().toLower() + QStringLiteral(".lock");
}

// Reads the stale age in force, default or set.
int FileWriteLock::staleAgeMs() { return currentStaleAgeMs(); }

// A value of 0 or less restores the default.
void FileWriteLock::setStaleAgeForTesting(int ms) { g_staleAgeMs.store(ms); }

void FileWriteLock::setClockOffsetForTesting(qint64 ms) { g_clockOffsetMs.store(ms); }

// Replaced under the mutex; waits already started keep the observer they copied.
void FileWriteLock::setWaitObserver(WaitObserver observer)
{
    QMutexLocker l(&g_waitObserverMutex);
    g_waitObserver = std::move(observer);
}

// Loops until the lock file is created by this object, the wait is cancelled, it times out, or
// creation fails for a reason other than an existing file.
FileWriteLock::FileWriteLock(const QString& target) : target_(target), path_(QFile::encodeName(lockFileFor(target)))
{
    // The same thread already holds this lock: this object never owns it, stillHeld() answers true
    // and the destructor leaves the file alone.
    if (t_held.contains(path_)) return;
    // 64 random bits in 16 hex digits; stillHeld() finds its own lock by this token on the file's
    // third line.
    token_ = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    const QByteArray text = lockText(token_, 0);
    // waited counts the whole wait; seenFor counts from the last change seen in the other holder's
    // file.
    QElapsedTimer waited, seenFor;
    waited.start();
    // The lock file being waited for as last seen, and since when (this
    // process's monotonic clock).
    bool seen = false;
    LockSeen last;
    WaitObserver observer;
    {
        QMutexLocker l(&g_waitObserverMutex);
        observer = g_waitObserver;
    }
    // The observer hears of the end of a wait it was told of.
    bool observed = false;
    // Reports the end of the wait (-1) on every way out, including exceptions, but only when the
    // observer was told of the wait.
    struct WaitEnd {
        const WaitObserver& observer;
        const QString& target;
        const bool& observed;
        ~WaitEnd()
        {
            if (observed) observer(target, -1);
        }
    } waitEnd{observer, target, observed};
    for (int round = 0;; ++round) {
        // O_EXCL makes creation the arbitration: of several processes only one creates the file,
        // the rest see EEXIST.
        const int fd = ::open(path_.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            const bool written = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
            struct stat st;
            const bool known = written && ::fstat(fd, &st) == 0;
            // A short write may leave errno at 0, so EIO stands in for it in the message.
            const int e = known ? 0 : (errno ? errno : EIO);
            // The half-made file is removed so no other process waits on it.
            if (!known) {
                ::unlink(path_.constData());
                ::close(fd);
                raise(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(target, errnoText(e)));
            }
            stampLock(fd);
            fd_ = fd;
            // Identity of the created file, so stillHeld() tells it apart from a successor under
            // the same name.
            dev_ = st.st_dev;
            ino_ = st.st_ino;
            owner_ = true;
            // Registered so nested locks and writeLockLost find it, and handed to the beat thread
            // to keep it fresh.
            t_held.insert(path_, this);
            beats().add(this, fd_, token_);
            return;
        }
        // Failures such as a missing folder or missing permission end the attempt at once.
        if (errno != EEXIST)
            raise(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(target, errnoText(errno)));
        LockSeen now;
        // The lock went away between the create and the look: retry creating it.
        if (!seeLock(path_, now)) continue; // removed meanwhile: try again
        // Any change restarts the stale clock: a holder beating every second keeps restarting it,
        // so such a wait ends only by creation, cancellation or the 60 s limit.
        if (!seen || now != last) {
            seen = true;
            last = now;
            seenFor.start();
        }
        // With the default stale age, a file unchanged for more than 10 s, or one whose local
        // holder process is gone, is broken and the loop starts over.
        if (holderIsGone(now.text) || seenFor.elapsed() > staleAgeMs()) {
            breakStaleLock(path_, now);
            seen = false;
            continue;
        }
        // The observer hears the elapsed wait each round; returning false cancels the save with an
        // error.
        if (observer && !(observed = true, observer(target, waited.elapsed())))
            raise(QStringLiteral("A gravação do arquivo %1 foi cancelada: ele está sendo gravado por outro usuário.").arg(target));
        if (waited.elapsed() > kLockWaitMs)
            raise(QStringLiteral("O arquivo %1 está sendo gravado por outro usuário. Tente novamente.").arg(target));
        // A few milliseconds, spread so that waiting processes do not retry in step.
        QThread::usleep(1000 + QRandomGenerator::global()->bounded(round < 20 ? 2000 : 10000));
    }
}

bool FileWriteLock::stillHeld() const
{
    // A lock this object does not own, such as a nested one, always counts as held.
    if (!owner_) return true;
    LockSeen now;
    if (!seeLock(path_, now) || now.dev != dev_ || now.ino != ino_) return false;
    const QList<QByteArray> parts = now.text.split('\n');
    // Owned only while the file under the lock name is the one created, with this holder's token
    // on its third line.
    return parts.size() > 2 && parts[2] == token_;
}

FileWriteLock::~FileWriteLock()
{
    if (!owner_) return;
    // Unregistered from the beat thread before the descriptor is closed: remove() waits for a beat
    // pass in progress, so no pwrite reaches a closed descriptor.
    t_held.remove(path_);
    beats().remove(this);
    // Only our own lock file: a holder that was taken for abandoned leaves
    // the new holder's file alone.
    if (stillHeld()) ::unlink(path_.constData());
    ::close(fd_);
}

void writeFileAtomically(const QString& target, const QByteArray& bytes, bool flush)
{
    writeAtomically(target, bytes, flush);
}

namespace {

// Refuses anything but a regular file of at most kMaiorArquivoLido bytes.
void exigeArquivoComum(const struct stat& st, const QString& nome)
{
    // The shown name uses the platform's separators.
    const QString motivo = QStringLiteral("O arquivo %1 não pode ser lido: ").arg(QDir::toNativeSeparators(nome));
    if (S_ISDIR(st.st_mode)) raise(motivo + QStringLiteral("é uma pasta, não um arquivo."));
    if (S_ISFIFO(st.st_mode)) raise(motivo + QStringLiteral("é um canal (FIFO), não um arquivo comum."));
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) raise(motivo + QStringLiteral("é um dispositivo, não um arquivo comum."));
    if (!S_ISREG(st.st_mode)) raise(motivo + QStringLiteral("não é um arquivo comum."));
    // The limit is checked on the size the kind check sees; growth during the read is checked
    // separately.
    if (st.st_size > kMaiorArquivoLido)
        raise(motivo + QStringLiteral("tem %1 bytes, mais que o limite de %2 bytes.").arg(st.st_size).arg(kMaiorArquivoLido));
}

} // namespace

std::optional<QByteArray> readWholeFile(const QString& path)
{
    const QByteArray nome = QFile::encodeName(path);
    const QString mostrado = QDir::toNativeSeparators(path);
    auto falha = [&](int e) {
        raise(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(mostrado, errnoText(e)));
    };
    // The kind is seen before the file is opened, and again on what was
    // opened (without waiting, should a FIFO have taken its place meanwhile).
    struct stat st;
    // A missing file, or a missing folder on the way to it, is reported as no file rather than as
    // an error.
    if (::stat(nome.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        falha(errno);
    }
    exigeArquivoComum(st, path);
    // O_NONBLOCK keeps the open from waiting if a FIFO replaced the file after the stat.
    const int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        falha(errno);
    }
    // Closes the descriptor on every way out, raise included.
    struct Fecha {
        int fd;
        ~Fecha() { ::close(fd); }
    } fecha{fd};
    if (::fstat(fd, &st) != 0) falha(errno);
    exigeArquivoComum(st, path);
    QByteArray bytes;
    // Reserved from the stat size, so a file that does not change is read without reallocation.
    bytes.reserve(qsizetype(st.st_size));
    char bloco[65536];
    for (;;) {
        const ssize_t n = ::read(fd, bloco, sizeof bloco);
        if (n < 0) {
            if (errno == EINTR) continue;
            falha(errno);
        }
        if (n == 0) break;
        // The size read so far plus this block is checked, so a file growing while read still
        // fails past the limit.
        if (bytes.size() + n > kMaiorArquivoLido) {
            st.st_size = bytes.size() + n;
            exigeArquivoComum(st, path); // grew past the limit while read
        }
        bytes.append(bloco, n);
    }
    // An existing empty file comes back as a non-null empty array, so callers such as readCurrent
    // tell it from a missing file.
    if (bytes.isNull()) bytes = QByteArray(""); // an empty file exists
    return bytes;
}

namespace {

// paths::findNoCase, with two names differing only in case reported as a
// data-file error (its text names both).
QString findDataFile(const QString& native)
{
    // Returns paths::findNoCase's result; an empty result means no such file.
    try {
        return paths::findNoCase(native);
    } catch (const paths::AmbiguousName& e) {
        // Raised as DataSetError, so callers catching data errors get it too.
        raise(QString::fromUtf8(e.what()));
    }
}

// The name to write: an existing file whatever the case of its name, else
// the given name inside the existing folder whatever the case of the folder.
QString resolveForWrite(const QString& path)
{
    const QString native = paths::toNative(path);
    // An existing file with the same name in any letter case wins.
    const QString existing = findDataFile(native);
    if (!existing.isEmpty()) return existing;
    const QFileInfo fi(native);
    // Otherwise the folder is looked up in any letter case; with none found, the name is used as
    // given.
    const QString folder = paths::findNoCase(fi.path());
    if (folder.isEmpty()) return native;
    return QDir(folder).filePath(fi.fileName());
}

QStringList splitNames(const QString& names)
{
    QStringList out;
    // "ID; NOME;;" gives "ID" and "NOME": blanks around names are trimmed and empty entries
    // dropped.
    for (const QString& p : names.split(u';')) {
        const QString t = p.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

} // namespace

void replaceFileWith(const QString& target, const QString& source)
{
    // The same name resolution as every other write, so the lock file matches the one other saves
    // use.
    const QString t = resolveForWrite(target);
    const FileWriteLock lock(t);
    // Checked right after acquiring; a nested acquisition does not own the lock and always passes.
    if (!lock.stillHeld())
        throw LockLostError(QStringLiteral("O arquivo %1 não foi gravado: outro usuário passou a gravá-lo durante esta "
                                           "gravação. Tente novamente.")
                                .arg(t)
                                .toStdString());
    // rename replaces the target in one step and needs source and target on the same file system;
    // the source name is gone afterwards.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(t).constData()) != 0) {
        const int e = errno;
        raise(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(t, errnoText(e)));
    }
    // The folder is synced so the new name survives a power loss.
    if (const int e = syncFolder(QFileInfo(t).absolutePath()))
        raise(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(t, errnoText(e)));
}

// ---------------------------------------------------------------------------

struct ClientDataSet::Impl {
    // Each row holds one value per field definition, as openWith sizes them.
    datapacket::Rows rows;     // storage order
    std::vector<int> visible;  // storage indices of the rows shown, in index order
    int pos = -1;              // into visible
    // Set by moves that hit the first or last row, and by an empty view.
    bool bof = true, eof = true;
    std::vector<Value> buffer; // row being edited or inserted
    QByteArray onDisk;         // the own file as this dataset last read or wrote it
    int editRow = -1;          // storage index of the edited row
    std::vector<int> keys;     // index fields
    // One type per entry of keys, in the same order, for compareForIndex.
    std::vector<FieldType> keyTypes;
    // Bound to the field definitions, so matches() reads row values by field position.
    dsfilter::Filter filter;
    bool filterOn = false;

    // Compares the key fields in order; rows equal on every key are ordered by storage index, so
    // the order is total and equal keys keep storage order.
    bool less(int a, int b) const
    {
        for (size_t k = 0; k < keys.size(); ++k) {
            const int c = dsfilter::compareForIndex(rows[a][keys[k]], rows[b][keys[k]], keyTypes[k]);
            if (c != 0) return c < 0;
        }
        return a < b;
    }

    // With the filter off, every row passes.
    bool passes(int r) const { return !filterOn || filter.matches(rows[r]); }

    // Without index fields, visible stays in storage order, which less() also gives when keys is
    // empty.
    void rebuild()
    {
        visible.clear();
        visible.reserve(rows.size());
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            if (passes(r)) visible.push_back(r);
        if (!keys.empty())
            std::sort(visible.begin(), visible.end(), [this](int a, int b) { return less(a, b); });
    }

    // Puts row r back in its place after its values changed; returns its new
    // visible position or -1 when the filter hides it.
    int reposition(int r)
    {
        // Removes the row wherever it was, since its key values may have changed.
        auto it = std::find(visible.begin(), visible.end(), r);
        if (it != visible.end()) visible.erase(it);
        if (!passes(r)) return -1;
        // Binary search needs visible sorted by less(), which rebuild() and every reposition keep.
        auto at = std::lower_bound(visible.begin(), visible.end(), r, [this](int a, int b) { return less(a, b); });
        at = visible.insert(at, r);
        return static_cast<int>(at - visible.begin());
    }

    int count() const { return static_cast<int>(visible.size()); }
    // -1 when closed, empty or positioned before the first row.
    int currentRow() const { return pos >= 0 && pos < count() ? visible[pos] : -1; }

    // After a removal the position stays where it was, or moves to the new last row; -1 when
    // nothing is visible.
    void clampPos()
    {
        if (visible.empty()) pos = -1;
        else pos = std::clamp(pos, 0, count() - 1);
    }

    // Opens on new definitions and rows; index and filter are bound to the
    // definitions first, so nothing changes when they do not fit.
    void openWith(std::vector<FieldDef>& defsSlot, ClientDataSet::State& state, std::vector<FieldDef> defs,
                  datapacket::Rows newRows, const QString& indexNames, const QString& filterText, bool filtered)
    {
        // Keys and filter are resolved before any member is touched, so an unknown field throws
        // and leaves the dataset closed.
        std::vector<FieldType> types;
        std::vector<int> newKeys = resolveKeys(defs, indexNames, types);
        dsfilter::Filter f;
        if (filtered) {
            f = dsfilter::Filter::parse(filterText);
            f.bind(defs);
        }
        defsSlot = std::move(defs);
        rows = std::move(newRows);
        // Pads or trims every row to exactly one value per field, so field indices are always in
        // range.
        for (auto& r : rows) r.resize(defsSlot.size());
        keys = std::move(newKeys);
        keyTypes = std::move(types);
        filter = std::move(f);
        filterOn = filtered;
        buffer.clear();
        editRow = -1;
        rebuild();
        state = ClientDataSet::State::Browse;
        // Opening leaves the cursor on the first visible row with bof set.
        toFirst();
    }

    void toFirst()
    {
        pos = visible.empty() ? -1 : 0;
        bof = true;
        // eof is set only when there is no row at all.
        eof = visible.empty();
    }

    // Each name must match a field in any letter case; no names give no keys.
    static std::vector<int> resolveKeys(const std::vector<FieldDef>& defs, const QString& names, std::vector<FieldType>& types)
    {
        std::vector<int> out;
        types.clear();
        for (const QString& n : splitNames(names)) {
            int idx = -1;
            for (size_t i = 0; i < defs.size(); ++i)
                if (defs[i].name.compare(n, Qt::CaseInsensitive) == 0) { idx = static_cast<int>(i); break; }
            if (idx < 0) raise(QStringLiteral("Campo '%1' do índice não encontrado").arg(n));
            out.push_back(idx);
            types.push_back(defs[idx].type);
        }
        return out;
    }
};

// The Impl is always made here, so d_ is never null.
ClientDataSet::ClientDataSet() : d_(std::make_unique<Impl>()) {}
ClientDataSet::ClientDataSet(const QString& name) : d_(std::make_unique<Impl>()), name_(name) {}
namespace {
// The dataset whose field was last looked up by name on this thread, for lastFieldPlace.
thread_local const ClientDataSet* g_lastField = nullptr;
} // namespace

ClientDataSet::~ClientDataSet()
{
    // Cleared so lastFieldPlace never reads a destroyed dataset.
    if (g_lastField == this) g_lastField = nullptr;
}

QString ClientDataSet::lastFieldPlace()
{
    const ClientDataSet* ds = g_lastField;
    // Only a dataset read from a file, open and positioned on a row can say where an error lies;
    // otherwise empty.
    if (!ds || ds->fileName_.isEmpty() || !ds->active() || ds->recNo() < 1 || ds->recNo() > ds->recordCount())
        return QString();
    QString linha = QString::number(ds->recNo());
    const int id = ds->fieldIndex(QStringLiteral("ID"));
    if (id >= 0) {
        const QString v = ds->valueAt(ds->recNo() - 1, id).toString().trimmed();
        // The row's ID value, when it has one, names the row instead of its position: "arquivo
        // cli.xml, linha 00010" rather than "linha 3".
        if (!v.isEmpty()) linha = v;
    }
    return QStringLiteral("arquivo %1, linha %2").arg(QFileInfo(ds->fileName_).fileName(), linha);
}

void ClientDataSet::failNextWriteForTesting(const QString& namePrefix)
{
    QMutexLocker lock(&g_failNextMutex);
    // Replaces any prefix still waiting; failThisWrite clears it when used.
    g_failNextPrefix = namePrefix;
}

void ClientDataSet::setWriteDelayForTesting(int ms) { g_writeDelayMs.store(ms); }

void ClientDataSet::setWriteFailureForTesting(bool fail) { g_failWrites = fail; }

// ---- helpers that need the private state ------------------------------------

namespace {
void fire(const std::function<void(ClientDataSet&)>& f, ClientDataSet& ds)
{
    // Event handlers are optional; an empty one is skipped.
    if (f) f(ds);
}
} // namespace

// ---- Field ------------------------------------------------------------------

const QString& Field::name() const { return ds_->defs_.at(index_).name; }
FieldType Field::type() const { return ds_->defs_.at(index_).type; }
int Field::size() const { return ds_->defs_.at(index_).size; }

Value Field::value() const
{
    const auto& d = *ds_->d_;
    // While editing or inserting, the value comes from the edit buffer, not from the stored row.
    if (ds_->state_ == ClientDataSet::State::Edit || ds_->state_ == ClientDataSet::State::Insert)
        return d.buffer.at(index_);
    const int r = d.currentRow();
    // No current row gives a null value rather than an error.
    if (r < 0) return Value();
    return d.rows[r].at(index_);
}

void Field::setValue(const Value& v)
{
    if (ds_->state_ != ClientDataSet::State::Edit && ds_->state_ != ClientDataSet::State::Insert)
        raise(QStringLiteral("O conjunto de dados %1 não está em modo de edição (campo %2)").arg(ds_->name_, name()));
    const FieldDef& f = ds_->defs_.at(index_);
    // Converted to the field's type on entry, so the buffer holds only values of the field's own
    // type.
    ds_->d_->buffer.at(index_) = convertFor(v, f);
    fire(ds_->onChanged, *ds_);
}

// ---- field definitions --------------------------------------------------------

void ClientDataSet::clearFieldDefs()
{
    // Field definitions change only while closed, since rows are sized to them.
    if (active()) raise(QStringLiteral("Feche o conjunto de dados %1 antes de alterar seus campos").arg(name_));
    defs_.clear();
}

void ClientDataSet::addFieldDef(const QString& name, FieldType type, int size)
{
    if (active()) raise(QStringLiteral("Feche o conjunto de dados %1 antes de alterar seus campos").arg(name_));
    if (name.trimmed().isEmpty()) raise(QStringLiteral("Nome de campo vazio"));
    if (fieldIndex(name) >= 0) raise(QStringLiteral("O campo %1 já está definido").arg(name));
    // Only text fields take a size; every other type stores 0.
    if (type == FieldType::String && size <= 0) raise(QStringLiteral("O campo texto %1 precisa de um tamanho").arg(name));
    defs_.push_back(FieldDef{name, type, type == FieldType::String ? size : 0});
}

int ClientDataSet::fieldIndex(const QString& name) const
{
    // Field names match in any letter case; the first match wins.
    for (size_t i = 0; i < defs_.size(); ++i)
        if (defs_[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

Field ClientDataSet::fieldByName(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0) {
        if (fileName_.isEmpty()) raise(QStringLiteral("Campo '%1' não encontrado").arg(name));
        raise(QStringLiteral("Campo '%1' não encontrado no arquivo %2").arg(name, QFileInfo(fileName_).fileName()));
    }
    // Remembered only for successful lookups by name, not by number.
    g_lastField = this;
    return Field(this, i);
}

Field ClientDataSet::field(int index)
{
    if (index < 0 || index >= fieldCount()) raise(QStringLiteral("Campo número %1 não existe").arg(index));
    return Field(this, index);
}

// ---- open / close -----------------------------------------------------------------

void ClientDataSet::createDataSet()
{
    // A dataset without fields cannot be created; the existing definitions are kept and the rows
    // start empty.
    if (defs_.empty()) raise(QStringLiteral("O conjunto de dados %1 não tem campos definidos").arg(name_));
    close();
    // defs_ is copied into the by-value argument before openWith moves it back into defs_.
    d_->openWith(defs_, state_, defs_, {}, indexFields_, filter_, filtered_);
    fire(afterOpen, *this);
    fire(onChanged, *this);
}

void ClientDataSet::open()
{
    // An open dataset stays as it is.
    if (active()) return;
    // A query takes precedence over a file name when both are set.
    if (!commandText_.isEmpty()) {
        if (!connection_) raise(QStringLiteral("O conjunto de dados %1 não tem conexão").arg(name_));
        dsdetail::runSelect(*connection_, commandText_, *this);
        // The query must open the dataset itself, through assignResult.
        if (!active()) raise(QStringLiteral("A consulta do conjunto de dados %1 não devolveu resultado").arg(name_));
        return;
    }
    if (!fileName_.isEmpty()) {
        loadFromFile(fileName_);
        return;
    }
    raise(QStringLiteral("O conjunto de dados %1 não tem consulta nem arquivo para abrir").arg(name_));
}

void ClientDataSet::close()
{
    const bool was = active();
    // Handlers hear of the close only when something was open.
    state_ = State::Inactive;
    d_->rows.clear();
    d_->visible.clear();
    d_->buffer.clear();
    // Forgetting the file bytes means a later saveMerging has no base and saves plainly.
    d_->onDisk.clear();
    d_->editRow = -1;
    d_->pos = -1;
    d_->bof = d_->eof = true;
    if (was) fire(onChanged, *this);
}

namespace {
// A text field with no width yet takes it from its data.
bool lengthFromData(const FieldDef& f) { return f.type == FieldType::String && f.size <= 0; }

// A text column without a declared length: wide enough for its data.
void sizeFromData(std::vector<FieldDef>& defs, const std::vector<std::vector<Value>>& rows)
{
    for (FieldDef& f : defs) {
        if (lengthFromData(f)) {
            const int idx = static_cast<int>(&f - defs.data());
            // Starts at 1, so a column of empty values still gets width 1; values "ab" and "abcd"
            // give width 4.
            int longest = 1;
            for (const auto& r : rows)
                if (idx < static_cast<int>(r.size())) longest = std::max(longest, static_cast<int>(r[idx].toString().size()));
            f.size = longest;
        }
    }
}
} // namespace

void ClientDataSet::assignResult(std::vector<FieldDef> defs, std::vector<std::vector<Value>> rows)
{
    // Widths are worked out before closing, so they are fixed when openWith sees the definitions.
    sizeFromData(defs, rows);
    close();
    d_->openWith(defs_, state_, std::move(defs), std::move(rows), indexFields_, filter_, filtered_);
    fire(afterOpen, *this);
    fire(onChanged, *this);
}

// ---- files ------------------------------------------------------------------------

namespace {
// The bytes of a packet file found whatever the letter case of its name
// (`real` gets the name found).
QByteArray readPacketFile(const QString& path, QString& real)
{
    const QString native = paths::toNative(path);
    // real gets the name found in any letter case, or stays empty when none exists.
    real = findDataFile(native);
    std::optional<QByteArray> bytes;
    if (!real.isEmpty()) bytes = readWholeFile(real);
    // A missing file and an unmatched name give the same error, naming the path as given.
    if (!bytes) raise(QStringLiteral("O arquivo %1 não foi encontrado").arg(native));
    return *bytes;
}
} // namespace

void ClientDataSet::loadFromFile(const QString& path)
{
    // Closed first, so a read or parse failure leaves the dataset closed rather than with old
    // rows.
    close();
    QString real;
    const QByteArray bytes = readPacketFile(path, real);
    // Only after the file was found, so real always names an existing file.
    removeStaleTemps(real);
    std::vector<FieldDef> defs;
    datapacket::Rows rows;
    datapacket::read(bytes, QStringLiteral("arquivo ") + real, defs, rows);
    d_->openWith(defs_, state_, std::move(defs), std::move(rows), indexFields_, filter_, filtered_);
    // The bytes read are the base saveMerging compares the file with later.
    d_->onDisk = bytes;
    fileName_ = real;
    fire(afterOpen, *this);
    fire(onChanged, *this);
}

void ClientDataSet::fromXml(const QByteArray& xml, const QString& sourceName)
{
    close();
    std::vector<FieldDef> defs;
    datapacket::Rows rows;
    // The source name is passed only when given, prefixed as file names are.
    datapacket::read(xml, sourceName.isEmpty() ? QString() : QStringLiteral("arquivo ") + sourceName, defs, rows);
    d_->openWith(defs_, state_, std::move(defs), std::move(rows), indexFields_, filter_, filtered_);
    fire(afterOpen, *this);
    fire(onChanged, *this);
}

QByteArray ClientDataSet::toXml() const
{
    return datapacket::write(defs_, d_->rows);
}

void ClientDataSet::saveToFile(const QString& path, bool flush)
{
    if (!active()) raise(QStringLiteral("O conjunto de dados %1 está fechado e não pode ser gravado").arg(name_));
    const QString given = path.isEmpty() ? fileName_ : path;
    if (given.isEmpty()) raise(QStringLiteral("O conjunto de dados %1 não tem arquivo para gravar").arg(name_));
    // A pending edit is posted so it is part of what is written.
    if (state_ == State::Edit || state_ == State::Insert) post();
    const QString target = resolveForWrite(given);
    const QByteArray bytes = toXml();
    writeAtomically(target, bytes, flush);
    // onDisk follows only writes of this dataset's own file; saving a copy under another name
    // keeps the base for merges.
    if (path.isEmpty() || target == fileName_) d_->onDisk = bytes;
    // Only a save without a path adopts the resolved name as the dataset's file.
    if (path.isEmpty()) fileName_ = target;
}

namespace {

// Rows of a merge, each known by its key text and its order among the rows
// of the same key.
using RowId = QPair<QString, int>;

int keyFieldOf(const std::vector<FieldDef>& defs)
{
    // The ID field in any letter case names rows; without it the first field does.
    for (int i = 0; i < static_cast<int>(defs.size()); ++i)
        if (defs[i].name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0) return i;
    return 0;
}

std::vector<RowId> rowIds(const std::vector<FieldDef>& defs, const datapacket::Rows& rows)
{
    const int key = keyFieldOf(defs);
    QHash<QString, int> seen;
    std::vector<RowId> ids;
    ids.reserve(rows.size());
    for (const auto& r : rows) {
        const QString k = key < static_cast<int>(r.size()) ? r[key].toString() : QString();
        // Rows with keys "A", "B", "A" get ids (A,0), (B,0), (A,1), so repeated keys are still
        // told apart by their order.
        ids.push_back({k, seen[k]++});
    }
    return ids;
}

QHash<RowId, int> indexOf(const std::vector<RowId>& ids)
{
    QHash<RowId, int> h;
    // Ids are unique per table, since rows with equal keys get different counts.
    for (int i = 0; i < static_cast<int>(ids.size()); ++i) h.insert(ids[i], i);
    return h;
}

int fieldNamed(const std::vector<FieldDef>& defs, const QString& name)
{
    for (int i = 0; i < static_cast<int>(defs.size()); ++i)
        if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A field missing from a table (-1) or beyond a short row reads as a null value.
Value cell(const std::vector<Value>& row, int i) { return i >= 0 && i < static_cast<int>(row.size()) ? row[i] : Value(); }

} // namespace

namespace {

// A cell both users changed, as asked: the row, the field and the two values.
QString conflictKey(const RowId& row, const QString& field, const Value& theirs, const Value& mine)
{
    // The unit separator keeps the parts apart; each value carries a null flag, so null and empty
    // text give different keys.
    return row.first + u'\x1f' + QString::number(row.second) + u'\x1f' + field + u'\x1f' + QString::number(int(theirs.isNull())) +
           theirs.toString() + u'\x1f' + QString::number(int(mine.isNull())) + mine.toString();
}

// The file's bytes, or a null array when there is no file.
QByteArray readCurrent(const QString& target)
{
    // Null when no file exists; an empty existing file gives an empty, non-null array.
    return readWholeFile(target).value_or(QByteArray());
}

} // namespace

void ClientDataSet::saveMerging(const std::function<bool(const MergeConflict&)>& keepMine)
{
    // Merging needs an open dataset and its own file, since the file read at open is the merge
    // base.
    if (!active()) raise(QStringLiteral("O conjunto de dados %1 está fechado e não pode ser gravado").arg(name_));
    if (fileName_.isEmpty()) raise(QStringLiteral("O conjunto de dados %1 não tem arquivo para gravar").arg(name_));
    if (state_ == State::Edit || state_ == State::Insert) post();
    const QString target = resolveForWrite(fileName_);

    // Answers given so far, by cell and values; questions wait for the lock
    // to be released.
    QHash<QString, bool> answers;
    // Up to 20 merges when other saves keep taking the lock before this one's rename.
    constexpr int kAttempts = 20;
    for (int attempt = 1;; ++attempt) {
        std::vector<std::pair<QString, MergeConflict>> toAsk;
        try {
            // Held through reading, merging and writing, so no other save runs in between.
            const FileWriteLock lock(target);
            const QByteArray current = readCurrent(target);
            // No file, no base read, or a file unchanged since it was read: a plain save is
            // enough.
            if (current.isNull() || d_->onDisk.isEmpty() || current == d_->onDisk) {
                // Runs under this thread's lock; the commit inside finds it through writeLockLost.
                saveToFile();
                return;
            }

            std::vector<FieldDef> baseDefs, theirDefs;
            datapacket::Rows base, theirs;
            // Three tables: base as this dataset read it, theirs as the file is now, mine in
            // memory.
            datapacket::read(d_->onDisk, QStringLiteral("arquivo ") + target, baseDefs, base);
            datapacket::read(current, QStringLiteral("arquivo ") + target, theirDefs, theirs);
            const auto& mine = d_->rows;
            const std::vector<RowId> baseIds = rowIds(baseDefs, base), mineIds = rowIds(defs_, mine), theirIds = rowIds(theirDefs, theirs);
            const QHash<RowId, int> inBase = indexOf(baseIds), inMine = indexOf(mineIds), inTheirs = indexOf(theirIds);

            // This dataset's fields in the other two tables.
            std::vector<int> toBase, toTheirs;
            for (const FieldDef& f : defs_) {
                // -1 where the other table has no field of that name; such fields are skipped.
                toBase.push_back(fieldNamed(baseDefs, f.name));
                toTheirs.push_back(fieldNamed(theirDefs, f.name));
            }
            const int nome = fieldNamed(defs_, QStringLiteral("NOME"));

            // Theirs is the starting point, so rows and fields only they have are kept.
            datapacket::Rows merged = theirs;
            for (auto& r : merged) r.resize(theirDefs.size());
            std::vector<bool> removed(merged.size(), false);
            for (int m = 0; m < static_cast<int>(mine.size()); ++m) {
                const auto& row = mine[m];
                const auto b = inBase.constFind(mineIds[m]);
                const auto t = inTheirs.constFind(mineIds[m]);
                // A row this user has that the file lacks, because the other removed it or never
                // had it, is added with this user's values.
                if (t == inTheirs.constEnd()) {
                    // A row the other removed (or never had) keeps what this user has.
                    std::vector<Value> added(theirDefs.size());
                    for (int f = 0; f < static_cast<int>(defs_.size()); ++f)
                        if (toTheirs[f] >= 0) added[toTheirs[f]] = cell(row, f);
                    merged.push_back(std::move(added));
                    removed.push_back(false);
                    continue;
                }
                auto& out = merged[*t];
                for (int f = 0; f < static_cast<int>(defs_.size()); ++f) {
                    if (toTheirs[f] < 0) continue;
                    const Value mv = cell(row, f);
                    const Value bv = b == inBase.constEnd() ? Value() : cell(base[*b], toBase[f]);
                    const Value tv = out[toTheirs[f]];
                    // Per cell: base "a", mine "b", theirs "a" takes "b"; mine "a" keeps theirs;
                    // both "b" is no conflict; base "a", mine "b", theirs "c" is a conflict.
                    if (mv == bv || mv == tv) continue; // not changed here, or changed alike
                    if (tv == bv) {
                        out[toTheirs[f]] = mv;
                        continue;
                    }
                    // Without a callback, the other user's value stays on conflicts.
                    if (!keepMine) continue; // nobody to ask: theirs stays
                    const QString key = conflictKey(mineIds[m], defs_[f].name, tv, mv);
                    const auto answer = answers.constFind(key);
                    // An unanswered conflict is gathered; the question is asked after the lock is
                    // released.
                    if (answer == answers.constEnd()) {
                        MergeConflict c;
                        // The row is shown by its NOME value when present, else by its key text.
                        c.row = nome >= 0 ? cell(row, nome).toString().trimmed() : QString();
                        if (c.row.isEmpty()) c.row = mineIds[m].first;
                        c.field = defs_[f].name;
                        c.theirs = tv;
                        c.mine = mv;
                        toAsk.emplace_back(key, c);
                    } else if (*answer) {
                        out[toTheirs[f]] = mv;
                    }
                }
            }
            // Writing happens only when every conflict has an answer; otherwise the lock is
            // released and the merge repeats after asking.
            if (toAsk.empty()) {
                // Rows this user removed go, unless the other changed them meanwhile.
                for (int b = 0; b < static_cast<int>(base.size()); ++b) {
                    // A base row missing from this user's table was removed by this user.
                    if (inMine.contains(baseIds[b])) continue;
                    const auto t = inTheirs.constFind(baseIds[b]);
                    if (t == inTheirs.constEnd()) continue;
                    bool same = true;
                    for (int f = 0; f < static_cast<int>(theirDefs.size()) && same; ++f)
                        same = cell(theirs[*t], f) == cell(base[b], fieldNamed(baseDefs, theirDefs[f].name));
                    // Removed only if the other left every field as in the base; a row they
                    // changed stays.
                    if (same) removed[*t] = true;
                }
                datapacket::Rows result;
                result.reserve(merged.size());
                for (size_t i = 0; i < merged.size(); ++i)
                    if (!removed[i]) result.push_back(std::move(merged[i]));

                // Written with the file's own field set; fields only this dataset has are not
                // written.
                const QByteArray bytes = datapacket::write(theirDefs, result);
                writeAtomically(target, bytes, true);
                const int at = recNo();
                // The dataset reopens on exactly what was written, which becomes the new merge
                // base.
                d_->openWith(defs_, state_, std::move(theirDefs), std::move(result), indexFields_, filter_, filtered_);
                d_->onDisk = bytes;
                fileName_ = target;
                // Goes back near the former row, limited to the new row count.
                if (at > 1) setRecNo(std::min(at, recordCount()));
                fire(onChanged, *this);
                return;
            }
        } catch (const LockLostError&) {
            // Another save took the lock before this one's rename: nothing was
            // written; merge again onto what it wrote.
            if (attempt >= kAttempts) throw;
            // The new merge starts from the file the other save wrote, with answers kept.
            continue;
        }
        // The lock is released: the user takes the time to answer.
        for (const auto& [key, c] : toAsk) answers.insert(key, keepMine(c));
    }
}

void ClientDataSet::saveQueryToFile(const QString& path, const std::function<void(const std::vector<Value>&)>& eachRow)
{
    // Adapts the row-only callback; no restart handler and no ordering column.
    saveQuery(path, eachRow ? [&eachRow](const std::vector<FieldDef>&, const std::vector<Value>& row) { eachRow(row); }
                            : std::function<void(const std::vector<FieldDef>&, const std::vector<Value>&)>(),
              {}, false);
}

void ClientDataSet::saveQueryToFileOrdered(const QString& path,
                                           const std::function<void(const std::vector<FieldDef>&, const std::vector<Value>&)>& eachRow,
                                           const std::function<void()>& restart, const QStringList& memo)
{
    // The result's last column orders the rows and is left out of the file.
    saveQuery(path, eachRow, restart, true, memo);
}

void ClientDataSet::saveQuery(const QString& path,
                              const std::function<void(const std::vector<FieldDef>&, const std::vector<Value>&)>& eachRow,
                              const std::function<void()>& restart, bool byLast, const QStringList& memo)
{
    // Needs a connection and a query; the dataset itself is closed and stays closed.
    if (!connection_) raise(QStringLiteral("O conjunto de dados %1 não tem conexão").arg(name_));
    if (commandText_.isEmpty()) raise(QStringLiteral("O conjunto de dados %1 não tem consulta").arg(name_));
    close();
    // Resolved once, so a restart writes to the same name.
    const QString target = resolveForWrite(path);
    std::unique_ptr<AtomicFile> file;
    std::unique_ptr<datapacket::Writer> writer;
    std::vector<FieldDef> defs;
    // Type of the order column, read when it leaves the definitions.
    FieldType keyType = FieldType::Integer;
    // The key column leaves the definitions before anything is written;
    // until then `saved` holds the others.
    bool keyDropped = false;
    std::vector<FieldDef> saved;
    // With byLast, drops the last column from the definitions once; fewer than two columns leave
    // nothing to write.
    auto takeKeyDef = [&] {
        if (!byLast || keyDropped) return;
        if (defs.size() < 2) raise(QStringLiteral("A consulta de %1 não tem a coluna de ordem").arg(name_));
        keyType = defs.back().type;
        defs.pop_back();
        keyDropped = true;
    };
    auto start = [&] {
        takeKeyDef();
        // The old writer goes before the file its sink writes to is replaced.
        writer.reset();
        file = std::make_unique<AtomicFile>(target);
        // The sink writes straight into the AtomicFile, so the packet never sits whole in memory.
        writer = std::make_unique<datapacket::Writer>(defs, [&file](const char* p, qsizetype n) { file->write(p, n); });
    };
    // A text column without a declared length takes its width from the
    // data: such a result is held whole before it is written.
    std::vector<std::vector<Value>> held;
    bool hold = false;
    // Rows written in key order wait, already in their final form, in a
    // temporary file; only their keys and places stay in memory.
    struct Placed {
        // Offset and length of one row's encoded bytes in the waiting file, with its order key.
        Value key;
        qint64 at;
        qsizetype size;
    };
    std::vector<Placed> placed;
    QTemporaryFile waiting;
    qint64 waitingSize = 0;
    auto waitingFailed = [&] {
        raise(QStringLiteral("Não foi possível gravar o arquivo temporário %1: %2").arg(waiting.fileName(), waiting.errorString()));
    };
    // The columns saved as memo fields take that type once the statement
    // has described them (text values stay as they came).
    bool memoSet = memo.isEmpty();
    auto setMemo = [&] {
        if (memoSet) return;
        for (FieldDef& f : defs)
            if (memo.contains(f.name, Qt::CaseInsensitive)) {
                // Memo fields carry no width.
                f.type = FieldType::Memo;
                f.size = 0;
            }
        memoSet = true;
    };
    dsdetail::runSelectEach(
        *connection_, commandText_, defs,
        [&](std::vector<Value>&& row) {
            // The result's columns are described by the time the first row arrives.
            setMemo();
            // The key leaves the row; held rows keep it to be ordered.
            Value key;
            // A result of one column fails on its first row, before anything is written.
            if (byLast && !keyDropped && defs.size() < 2) takeKeyDef();
            if (byLast) {
                key = std::move(row.back());
                row.pop_back();
            }
            if (eachRow) {
                if (byLast && !keyDropped) {
                    if (saved.empty()) saved.assign(defs.begin(), defs.end() - 1);
                    // Before the key leaves the definitions, callers get a copy without it,
                    // matching the row that lost its key.
                    eachRow(saved, row);
                } else {
                    eachRow(defs, row);
                }
            }
            if (!writer && !hold) {
                // Decided on the first row, over all columns but the order key: any text column of
                // unknown width makes every row wait in memory.
                hold = std::any_of(defs.begin(), defs.end() - (byLast && !defs.empty() ? 1 : 0), lengthFromData);
                if (!hold) {
                    start();
                    // Ordered rows are kept encoded in a temporary file until all have arrived.
                    if (byLast && !waiting.open()) waitingFailed();
                }
            }
            if (hold) {
                // Held rows keep their key at the end, to be sorted by it later.
                if (byLast) row.push_back(std::move(key));
                held.push_back(std::move(row));
                return;
            }
            if (!byLast) {
                writer->row(row);
                return;
            }
            // Rows are encoded now, so encoding errors name the row by its arrival number.
            const QByteArray bytes = writer->encode(row, static_cast<int>(placed.size()) + 1);
            if (waiting.write(bytes) != bytes.size()) waitingFailed();
            // Each row's place: 3 rows of 100, 80 and 120 bytes lie at offsets 0, 100 and 180.
            placed.push_back({std::move(key), waitingSize, bytes.size()});
            waitingSize += bytes.size();
        },
        [&] {
            // Resets everything built from rows so far, so rows can be delivered again from the
            // start; destroying the AtomicFile removes its temporary file and leaves the target
            // alone.
            writer.reset();
            file.reset();
            held.clear();
            hold = false;
            placed.clear();
            // The waiting file is emptied but stays open for the rows to come.
            if (waiting.isOpen() && !waiting.resize(0)) waitingFailed();
            waiting.seek(0);
            waitingSize = 0;
            keyDropped = false;
            saved.clear();
            memoSet = memo.isEmpty();
            if (restart) restart();
        });
    // Also applies memo types when no row arrived.
    setMemo();
    // No writer yet: rows were held, or there were none.
    if (!writer) {
        if (byLast) {
            // Index taken before takeKeyDef drops the key definition, while held rows still carry
            // the key there.
            const int key = static_cast<int>(defs.size()) - 1;
            takeKeyDef();
            // stable_sort keeps rows with equal keys in the order the query gave them.
            std::stable_sort(held.begin(), held.end(), [key, keyType](const auto& a, const auto& b) {
                return dsfilter::compareForIndex(a[key], b[key], keyType) < 0;
            });
            for (auto& row : held)
                row.pop_back();
        }
        // Empty text columns get width 1 when no row arrived.
        sizeFromData(defs, held);
        start();
        for (const auto& row : held)
            writer->row(row);
    } else if (byLast) {
        // Only places are sorted; the encoded bytes stay where they are in the waiting file.
        std::stable_sort(placed.begin(), placed.end(), [keyType](const Placed& a, const Placed& b) {
            return dsfilter::compareForIndex(a.key, b.key, keyType) < 0;
        });
        // Buffered bytes must reach the file before they are read back.
        if (!waiting.flush()) waitingFailed();
        QByteArray bytes;
        for (const Placed& p : placed) {
            bytes.resize(p.size);
            if (!waiting.seek(p.at) || waiting.read(bytes.data(), p.size) != p.size) waitingFailed();
            // Copied into the packet in key order, already encoded.
            writer->encoded(bytes.constData(), p.size);
        }
    }
    writer->finish();
    // Synced and renamed over the target only once the whole packet is written.
    file->commit(true);
}

void ClientDataSet::readFileRows(const QString& path, std::vector<FieldDef>& defs,
                                 const std::function<void(const std::vector<Value>&)>& eachRow)
{
    QString real;
    const QByteArray bytes = readPacketFile(path, real);
    // Rows go to the callback one at a time, without being kept.
    datapacket::read(bytes, QStringLiteral("arquivo ") + real, defs, [&](std::vector<Value>&& row) { eachRow(row); });
}

// ---- navigation --------------------------------------------------------------------

int ClientDataSet::recordCount() const { return active() ? d_->count() : 0; }
// One-based; 0 when closed or nothing is visible.
int ClientDataSet::recNo() const { return active() ? d_->pos + 1 : 0; }
// A closed dataset is at both ends.
bool ClientDataSet::bof() const { return !active() || d_->bof; }
bool ClientDataSet::eof() const { return !active() || d_->eof; }

namespace {
void requireActive(const ClientDataSet& ds)
{
    // Navigation and editing need an open dataset.
    if (!ds.active()) raise(QStringLiteral("O conjunto de dados %1 está fechado").arg(ds.name()));
}
// Posts a pending edit before the cursor moves, as the classic datasets do.
void checkBrowse(ClientDataSet& ds)
{
    requireActive(ds);
    // A pending edit is posted, so moving never loses it; a post that fails stops the move.
    if (ds.state() == ClientDataSet::State::Edit || ds.state() == ClientDataSet::State::Insert) ds.post();
}
} // namespace

void ClientDataSet::setRecNo(int n)
{
    checkBrowse(*this);
    // Counts only visible rows: with 3 visible, 1 to 3 are valid.
    if (n < 1 || n > d_->count()) raise(QStringLiteral("Registro %1 não existe no conjunto de dados %2").arg(n).arg(name_));
    d_->pos = n - 1;
    // A direct move clears both end flags, even on the first or last row.
    d_->bof = d_->eof = false;
    fire(afterScroll, *this);
    fire(onChanged, *this);
}

void ClientDataSet::first()
{
    checkBrowse(*this);
    // The same as at open: first row, bof set, eof only when empty.
    d_->pos = d_->visible.empty() ? -1 : 0;
    d_->bof = true;
    d_->eof = d_->visible.empty();
    fire(afterScroll, *this);
    fire(onChanged, *this);
}

void ClientDataSet::last()
{
    checkBrowse(*this);
    // On an empty view pos becomes -1, with both flags set.
    d_->pos = d_->count() - 1;
    d_->eof = true;
    d_->bof = d_->visible.empty();
    fire(afterScroll, *this);
    fire(onChanged, *this);
}

void ClientDataSet::next()
{
    checkBrowse(*this);
    // At the last row, next() only sets eof; no event fires.
    if (d_->pos + 1 < d_->count()) {
        ++d_->pos;
        d_->bof = d_->eof = false;
        fire(afterScroll, *this);
        fire(onChanged, *this);
    } else {
        d_->eof = true;
    }
}

void ClientDataSet::prior()
{
    checkBrowse(*this);
    // At the first row, prior() only sets bof.
    if (d_->pos > 0) {
        --d_->pos;
        d_->bof = d_->eof = false;
        fire(afterScroll, *this);
        fire(onChanged, *this);
    } else {
        d_->bof = true;
    }
}

// ---- editing ------------------------------------------------------------------------

void ClientDataSet::edit()
{
    requireActive(*this);
    // A second edit while editing changes nothing.
    if (state_ == State::Edit || state_ == State::Insert) return;
    const int r = d_->currentRow();
    // With no current row, editing begins an insert instead.
    if (r < 0) {
        append();
        return;
    }
    // The buffer starts as a copy of the stored row; the row changes only on post().
    d_->buffer = d_->rows[r];
    d_->editRow = r;
    state_ = State::Edit;
    fire(onChanged, *this);
}

void ClientDataSet::append()
{
    checkBrowse(*this);
    // One null value per field.
    d_->buffer.assign(defs_.size(), Value());
    d_->editRow = -1;
    state_ = State::Insert;
    fire(onNewRecord, *this);
    fire(onChanged, *this);
}

// New rows are always added at the end; index order places them on post().
void ClientDataSet::insert() { append(); }

void ClientDataSet::post()
{
    if (state_ != State::Edit && state_ != State::Insert)
        raise(QStringLiteral("O conjunto de dados %1 não está em modo de edição ou inclusão").arg(name_));
    // beforePost may throw to keep the row unsaved, leaving the buffer and state as they were.
    fire(beforePost, *this);
    int r;
    if (state_ == State::Insert) {
        // New rows go at the end of storage, so existing storage indices do not change.
        d_->rows.push_back(std::move(d_->buffer));
        r = static_cast<int>(d_->rows.size()) - 1;
    } else {
        r = d_->editRow;
        d_->rows[r] = std::move(d_->buffer);
    }
    d_->buffer.clear();
    d_->editRow = -1;
    state_ = State::Browse;
    // The cursor follows the posted row to its place in index order.
    const int at = d_->reposition(r);
    if (at >= 0) d_->pos = at;
    else d_->clampPos();
    d_->bof = d_->eof = d_->visible.empty();
    fire(afterPost, *this);
    fire(onChanged, *this);
}

void ClientDataSet::cancel()
{
    if (state_ != State::Edit && state_ != State::Insert) return;
    d_->buffer.clear();
    d_->editRow = -1;
    state_ = State::Browse;
    fire(onChanged, *this);
}

void ClientDataSet::deleteRecord()
{
    requireActive(*this);
    // Deleting a row not yet posted only drops it.
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    // A pending edit is dropped, not posted, before its row goes.
    cancel();
    const int r = d_->currentRow();
    if (r < 0) raise(QStringLiteral("Não há registro para excluir no conjunto de dados %1").arg(name_));
    d_->rows.erase(d_->rows.begin() + r);
    auto& vis = d_->visible;
    vis.erase(vis.begin() + d_->pos);
    // Storage indices above the removed one shift down: removing 2 from visible {4, 2, 0} gives
    // {3, 0}.
    for (int& x : vis)
        if (x > r) --x;
    // The cursor stays on the same position, now the next row, or moves to the new last row.
    d_->clampPos();
    d_->bof = d_->eof = vis.empty();
    fire(afterScroll, *this);
    fire(onChanged, *this);
}

void ClientDataSet::emptyDataSet()
{
    requireActive(*this);
    // A pending edit is dropped; field definitions stay.
    cancel();
    d_->rows.clear();
    d_->visible.clear();
    d_->pos = -1;
    d_->bof = d_->eof = true;
    fire(onChanged, *this);
}

// ---- search, index, filter ----------------------------------------------------------------

bool ClientDataSet::locate(const QString& fieldName, const Value& v)
{
    // The single-field form of the search below.
    return locate(QStringList{fieldName}, std::vector<Value>{v});
}


bool ClientDataSet::locate(const QStringList& fieldNames, const std::vector<Value>& vs)
{
    checkBrowse(*this);
    // Every field needs one value.
    if (fieldNames.size() != static_cast<qsizetype>(vs.size()))
        raise(QStringLiteral("Busca no conjunto de dados %1 com %2 campos e %3 valores").arg(name_).arg(fieldNames.size()).arg(vs.size()));
    std::vector<int> idx;
    // Unknown field names raise before any row is compared.
    for (const QString& n : fieldNames) idx.push_back(fieldByName(n).index());
    const auto& d = *d_;
    // Searches visible rows in index order from the top; the first match becomes current.
    for (int i = 0; i < d.count(); ++i) {
        const auto& row = d.rows[d.visible[i]];
        bool all = true;
        for (size_t k = 0; k < idx.size() && all; ++k)
            all = dsfilter::sameValue(row[idx[k]], vs[k], defs_[idx[k]].type, false);
        if (all) {
            d_->pos = i;
            d_->bof = d_->eof = false;
            fire(afterScroll, *this);
            fire(onChanged, *this);
            return true;
        }
    }
    // No match leaves the cursor where it was.
    return false;
}

bool ClientDataSet::locateNoCase(const QString& fieldName, const Value& v)
{
    checkBrowse(*this);
    const int f = fieldByName(fieldName).index();
    const auto& d = *d_;
    for (int i = 0; i < d.count(); ++i) {
        // The same comparison with its last argument true.
        if (dsfilter::sameValue(d.rows[d.visible[i]][f], v, defs_[f].type, true)) {
            d_->pos = i;
            d_->bof = d_->eof = false;
            fire(afterScroll, *this);
            fire(onChanged, *this);
            return true;
        }
    }
    return false;
}

void ClientDataSet::setIndexFieldNames(const QString& names)
{
    // While closed the names are only stored; they are checked at open.
    if (!active()) {
        indexFields_ = names;
        return;
    }
    std::vector<FieldType> types;
    // Resolved before the pending edit is posted, so an unknown field changes nothing.
    auto keys = Impl::resolveKeys(defs_, names, types);
    checkBrowse(*this);
    const int cur = d_->currentRow();
    indexFields_ = names;
    d_->keys = std::move(keys);
    d_->keyTypes = std::move(types);
    d_->rebuild();
    const auto it = std::find(d_->visible.begin(), d_->visible.end(), cur);
    // The cursor stays on the same row in the new order; if it is not visible any more, it goes to
    // the first row.
    d_->pos = it != d_->visible.end() ? static_cast<int>(it - d_->visible.begin()) : (d_->visible.empty() ? -1 : 0);
    fire(onChanged, *this);
}

void ClientDataSet::setFilter(const QString& expr)
{
    // Unfiltered, the expression is only stored, not even parsed.
    if (!filtered_) {
        filter_ = expr;
        return;
    }
    // A syntax error throws before anything changes.
    auto f = dsfilter::Filter::parse(expr);
    if (active()) {
        // Binding to the fields may fail too, again before anything changes.
        f.bind(defs_);
        checkBrowse(*this);
        d_->filter = std::move(f);
        d_->filterOn = true;
        filter_ = expr;
        d_->rebuild();
        // A new filter starts the cursor at the first row.
        d_->toFirst();
        fire(onChanged, *this);
    } else {
        filter_ = expr; // syntax checked above; fields are checked at open
    }
}

void ClientDataSet::setFiltered(bool on)
{
    if (on) {
        // The stored expression is parsed only when filtering is switched on.
        auto f = dsfilter::Filter::parse(filter_);
        if (active()) {
            f.bind(defs_);
            checkBrowse(*this);
            d_->filter = std::move(f);
            d_->filterOn = true;
        }
        filtered_ = true;
    } else {
        if (active()) checkBrowse(*this);
        // Switching off drops the bound filter, so every row shows again.
        filtered_ = false;
        d_->filterOn = false;
        d_->filter = dsfilter::Filter();
    }
    if (active()) {
        d_->rebuild();
        d_->toFirst();
        fire(onChanged, *this);
    }
}

// ---- direct access ----------------------------------------------------------------------

Value ClientDataSet::valueAt(int visibleRow, int fieldIndex) const
{
    // visibleRow counts from 0 among visible rows, unlike recNo().
    if (!active() || visibleRow < 0 || visibleRow >= d_->count() || fieldIndex < 0 || fieldIndex >= fieldCount())
        raise(QStringLiteral("Posição (%1, %2) fora do conjunto de dados %3").arg(visibleRow).arg(fieldIndex).arg(name_));
    // The row being edited shows its buffer values; a row being inserted is not among the visible
    // rows yet.
    if (state_ == State::Edit && visibleRow == d_->pos) return d_->buffer[fieldIndex];
    return d_->rows[d_->visible[visibleRow]][fieldIndex];
}

void ClientDataSet::copyFrom(const ClientDataSet& other)
{
    // Copying a dataset onto itself changes nothing.
    if (&other == this) return;
    std::vector<FieldDef> defs = other.defs_;
    // A closed source gives its field definitions with no rows.
    datapacket::Rows rows = other.active() ? other.d_->rows : datapacket::Rows{};
    close();
    // Definitions and rows are copied, while this dataset keeps its own index and filter settings.
    d_->openWith(defs_, state_, std::move(defs), std::move(rows), indexFields_, filter_, filtered_);
    fire(afterOpen, *this);
    fire(onChanged, *this);
}
