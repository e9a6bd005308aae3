#pragma once
// In-memory table with field definitions, a current row, an edit/append/post
// cycle, an index, a filter and file storage as XML data packets. Every
// figure file, working copy, result file and query result of the program
// lives in one of these.
#include "value.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class SqlConnection;

enum class FieldType {
    String,   // text of at most `size` characters
    Money,    // fixed point, four decimals
    Integer,  // 32-bit signed
    Memo,     // long text
    LargeInt, // 64-bit signed (query results)
    Float,    // double (query results)
    Date,     // query results
    DateTime, // query results
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters, for String
};

// Raised by every dataset operation that fails (bad field name, filter that
// does not parse, file that cannot be read or written, post without edit...).
// what() is a Portuguese message fit to show the user.
class DataSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ClientDataSet;

// The right to rewrite a file that several workstations share: a lock file
// ".<name in lower case>.lock" beside it, created exclusively (every
// workstation's program honours it, whatever its file system offers in
// locks), held for a read, merge and write, and removed once the new file
// has been renamed into place. It names its holder by host, process and a
// random token of its own, with the machine's boot and process-id namespace
// (a host name alone never proves "this machine": machines installed alike
// share it). While held, a thread of the process rewrites it at a short
// interval, however long the holder's save takes, so a live holder's lock is
// never taken from it. A waiting save takes a lock only when its holder is
// a process of this very machine that no longer runs, or when it has seen
// the lock file unchanged for the stale age on its own monotonic clock (its
// holder was killed or lost the folder); times written by other machines'
// clocks are never compared with its own. Waiting ends with DataSetError
// after a minute, or when the wait observer cancels it. A thread that
// already holds the lock of a file takes it again without waiting (the
// outer holder removes it). A file written under the lock checks, just
// before its rename, that the lock is still its holder's; when it is not,
// nothing is written and the write fails with LockLostError.
class FileWriteLock {
public:
    explicit FileWriteLock(const QString& target);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

    static QString lockFileFor(const QString& target);
    static int staleAgeMs();
    // 0 restores the default age (10 s).
    static void setStaleAgeForTesting(int ms);
    // This process's wall clock runs `ms` ahead (behind when negative), as a
    // workstation whose clock is wrong (the times it writes on its lock files).
    static void setClockOffsetForTesting(qint64 ms);
    // Called on the waiting thread every few milliseconds while a lock held by
    // another is waited for, with the file and the time waited so far; false
    // cancels the wait (DataSetError). Once the wait is over (lock taken,
    // cancelled or failed) it is called once more with -1. Empty: nothing is
    // called.
    using WaitObserver = std::function<bool(const QString& target, qint64 waitedMs)>;
    static void setWaitObserver(WaitObserver observer);

    // True while the lock file is still this holder's (always true for a
    // nested holder).
    bool stillHeld() const;

private:
    QString target_;
    QByteArray path_;
    bool owner_ = false;
    int fd_ = -1;
    QByteArray token_;
    quint64 dev_ = 0, ino_ = 0;
};

// A write under a FileWriteLock that another save took meanwhile: nothing
// was written.
class LockLostError : public DataSetError {
public:
    using DataSetError::DataSetError;
};

// Writes `bytes` to `target` atomically: a temporary file of a name no other
// save picks, beside the target, renamed over it (see ClientDataSet::saveToFile).
void writeFileAtomically(const QString& target, const QByteArray& bytes, bool flush = true);
// The largest file read whole: far above any data or configuration file.
constexpr qint64 kMaiorArquivoLido = qint64(1) << 30;
// The bytes of the file at `path` (a symbolic link is followed), read whole;
// no value when there is no such file. Anything but a regular file in its
// place (a folder, a device, a FIFO; a FIFO is never waited on) or a file
// larger than kMaiorArquivoLido throws a DataSetError naming the file.
std::optional<QByteArray> readWholeFile(const QString& path);

// Puts the finished file `source` (in the same folder) in the place of
// `target` (an existing file of that name in any letter case is replaced) in
// one rename, under the target's FileWriteLock: a reader finds the old file
// or the new one, never part of one. On failure `target` stays as it was.
void replaceFileWith(const QString& target, const QString& source);

// A cell that this user and another user both changed, to different values,
// since this user loaded the file (see ClientDataSet::saveMerging).
struct MergeConflict {
    QString row;    // the row's NOME (trimmed) or, without one, its key
    QString field;
    Value theirs;   // the value the other user saved
    Value mine;     // the value this user typed
};

// Accessor to one field of the current row of a dataset (as the dataset is
// positioned or being edited at the moment of the call).
class Field {
public:
    Field(ClientDataSet* ds, int index) : ds_(ds), index_(index) {}
    const QString& name() const;
    FieldType type() const;
    int size() const;
    int index() const { return index_; }

    Value value() const;
    bool isNull() const { return value().isNull(); }
    QString asString() const { return value().toString(); }
    Money asMoney() const { return value().toMoney(); }
    int32_t asInteger() const { return value().toInt(); }
    double asFloat() const { return value().toDouble(); }
    QDate asDate() const { return value().toDate(); }

    // Requires the dataset to be in Edit or Insert state. The value is
    // converted to the field's type (text to money with '.' decimals, etc.);
    // a text longer than the field's size raises DataSetError.
    void setValue(const Value& v);
    void setAsString(const QString& s) { setValue(Value(s)); }
    void setAsMoney(Money m) { setValue(Value(m)); }
    void setAsInteger(int32_t i) { setValue(Value(i)); }
    void clear() { setValue(Value()); }

private:
    ClientDataSet* ds_;
    int index_;
};

class ClientDataSet {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    ClientDataSet();
    explicit ClientDataSet(const QString& name);
    ~ClientDataSet();
    ClientDataSet(const ClientDataSet&) = delete;
    ClientDataSet& operator=(const ClientDataSet&) = delete;

    QString name() const { return name_; }

    // ---- field definitions --------------------------------------------
    void clearFieldDefs();                       // dataset must be closed
    void addFieldDef(const QString& name, FieldType type, int size = 0);
    const std::vector<FieldDef>& fieldDefs() const { return defs_; }
    int fieldCount() const { return static_cast<int>(defs_.size()); }
    // Field names are matched without regard to letter case.
    int fieldIndex(const QString& name) const;   // -1 when absent
    Field fieldByName(const QString& name);      // DataSetError when absent
    Field field(int index);

    // ---- open / close ---------------------------------------------------
    // Creates an empty table with the current definitions and opens it.
    void createDataSet();
    // Opening a query dataset runs its command text on its connection;
    // opening a dataset with a file name loads that file; opening an open
    // dataset does nothing. Closing discards the rows (never writes a file).
    void open();
    void close();
    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    // ---- query source ---------------------------------------------------
    void setConnection(SqlConnection* c) { connection_ = c; }
    SqlConnection* connection() const { return connection_; }
    void setCommandText(const QString& sql) { commandText_ = sql; }
    const QString& commandText() const { return commandText_; }
    // Replaces definitions and rows (used by the database layer).
    void assignResult(std::vector<FieldDef> defs, std::vector<std::vector<Value>> rows);

    // ---- files ----------------------------------------------------------
    // Loads an XML data packet and opens the dataset; the file becomes the
    // dataset's own file. An existing file is found whatever the letter case
    // of its name. A file that cannot be read raises DataSetError naming it
    // and is left untouched.
    void loadFromFile(const QString& path);
    // Writes the data packet atomically (temporary file in the same folder,
    // flushed, renamed over the old one). Without a path, writes back to the
    // dataset's own file. An existing file in another letter case is
    // replaced, not duplicated.
    // flush = false skips the flush to disk (the rename still guarantees a
    // complete file); for saves repeated many times in a row whose last one
    // flushes.
    void saveToFile(const QString& path = QString(), bool flush = true);
    // Saves onto the dataset's own file as it is on disk at this moment: under
    // the file's FileWriteLock the file is read again; when another save
    // changed it since this dataset loaded (or last saved) it, the cells this
    // dataset changed, the rows it added and the rows it removed are applied
    // to the newer file (rows matched by their ID, or by their first field
    // when there is no ID, and by order among equal keys), and the dataset
    // then holds the merged table. A cell both changed to different values
    // calls `keepMine`: true keeps this dataset's value, false the other's.
    // `keepMine` is never called while the lock is held: the lock is released,
    // every such cell asked, then the lock taken again, the file read again
    // and the answers applied; a cell the other changed once more in between
    // is asked again. A lock taken from this save before its rename (see
    // FileWriteLock) makes it merge again under a new lock instead of
    // writing. When nobody else saved meanwhile this is exactly saveToFile().
    void saveMerging(const std::function<bool(const MergeConflict&)>& keepMine);
    // Runs the command text on the connection and writes its rows straight
    // into a data packet file, as saveToFile would after open() (same bytes,
    // same atomic replacement), holding one row at a time; `eachRow` sees
    // each row written. The dataset is left closed.
    void saveQueryToFile(const QString& path, const std::function<void(const std::vector<Value>&)>& eachRow = {});
    // The same for a command whose last column is a sort key: that column is
    // not saved, and the rows are written in the ascending order of their
    // keys (nothing first, numbers by value; rows of equal keys in the order
    // they came). The rows wait in a temporary file, not in memory, for the
    // order to be known. `eachRow` sees each row saved, with the saved
    // fields, as it comes from the database; when a lost connection makes
    // the query run again, `restart` is called and the rows come again.
    // The columns named in `memo` are saved as memo fields whatever type the
    // statement gives them: a text BLOB cast inside the statement to a
    // VARCHAR (read with its row, not BLOB by BLOB) is saved as the BLOB
    // itself would be.
    void saveQueryToFileOrdered(const QString& path,
                                const std::function<void(const std::vector<FieldDef>&, const std::vector<Value>&)>& eachRow = {},
                                const std::function<void()>& restart = {}, const QStringList& memo = {});
    // Reads a data packet file row by row, keeping no row: `defs` gets the
    // fields, `eachRow` each row. Errors as loadFromFile.
    static void readFileRows(const QString& path, std::vector<FieldDef>& defs,
                             const std::function<void(const std::vector<Value>&)>& eachRow);
    const QString& fileName() const { return fileName_; }
    void setFileName(const QString& f) { fileName_ = f; }
    // Data packet text of the whole table (rows in storage order).
    QByteArray toXml() const;
    void fromXml(const QByteArray& xml, const QString& sourceName = QString());

    // ---- navigation (over the rows that pass the filter, in index order)
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const;          // 1-based; 0 when empty
    void setRecNo(int recNo);   // 1-based
    void first();
    void last();
    void next();
    void prior();
    bool bof() const;
    bool eof() const;

    // ---- editing --------------------------------------------------------
    void edit();
    void append();              // new row at the end of the storage order
    void insert();              // same as append for this table
    void post();
    void cancel();
    void deleteRecord();
    void emptyDataSet();        // deletes every row

    // ---- search, index, filter ------------------------------------------
    // Exact, case-sensitive comparison of the field's text form (numbers by
    // value). Positions on the first matching row; false leaves the position.
    bool locate(const QString& fieldName, const Value& v);
    bool locate(const QStringList& fieldNames, const std::vector<Value>& vs);
    // As locate(), texts compared without regard to letter case.
    bool locateNoCase(const QString& fieldName, const Value& v);
    // "ID" or "ID;SEQ": ascending order by those fields; empty = storage order.
    void setIndexFieldNames(const QString& names);
    const QString& indexFieldNames() const { return indexFields_; }
    // Filter expression: comparisons (=, <>, <, >, <=, >=) of a field with a
    // quoted text or a number, AND, OR, NOT, parentheses; a quoted text ending
    // in '*' matches every text that begins with what precedes it. Field and
    // keyword names are case-insensitive. A malformed filter raises
    // DataSetError when set while filtered, or when filtering is turned on.
    void setFilter(const QString& expr);
    const QString& filter() const { return filter_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }

    // ---- events and marker ----------------------------------------------
    int tag = 0;
    std::function<void(ClientDataSet&)> beforePost;
    std::function<void(ClientDataSet&)> afterPost;
    std::function<void(ClientDataSet&)> afterOpen;
    std::function<void(ClientDataSet&)> afterScroll;
    std::function<void(ClientDataSet&)> onNewRecord;
    // Called after any change of rows, definitions, order or position, so
    // views (grid models) can refresh.
    std::function<void(ClientDataSet&)> onChanged;

    // ---- direct access for views and reports -----------------------------
    // visibleRow is 0-based over the filtered, ordered rows.
    Value valueAt(int visibleRow, int fieldIndex) const;

    // Copies definitions and all rows (not filter/index) from another dataset.
    void copyFrom(const ClientDataSet& other);

    // ---- where a computation was -------------------------------------------
    // The file and row of the dataset whose field was taken last on this
    // thread (fieldByName), e.g. "arquivo NORVA_Anexo4_Receita2.xml, linha
    // 00020" (the row's ID, or its number when the file has no ID); empty
    // when that dataset has no file or no current row. Errors raised while
    // computing over a file's rows name the place with it.
    static QString lastFieldPlace();

    // ---- testing --------------------------------------------------------
    // While on, every file write fails half-way through (as a full disk
    // would), so tests can show that the previous file stays intact.
    static void setWriteFailureForTesting(bool fail);
    // The next write of a file whose name begins with `namePrefix` (any
    // letter case) fails half-way; an empty prefix withdraws it.
    static void failNextWriteForTesting(const QString& namePrefix);
    // While above 0, every write waits that long just before its rename (a
    // slow network folder), so tests can run another save meanwhile.
    static void setWriteDelayForTesting(int ms);

private:
    void saveQuery(const QString& path, const std::function<void(const std::vector<FieldDef>&, const std::vector<Value>&)>& eachRow,
                   const std::function<void()>& restart, bool byLast, const QStringList& memo = {});

    friend class Field;
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString name_;
    std::vector<FieldDef> defs_;
    State state_ = State::Inactive;
    SqlConnection* connection_ = nullptr;
    QString commandText_;
    QString fileName_;
    QString indexFields_;
    QString filter_;
    bool filtered_ = false;
};
