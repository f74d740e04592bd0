#include "tddatabase.h"

#include "tdpassword.h"
#include "tdtablerefs.h"
#include "tdvalues.h"
#include "platform/outputpath.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sqlite3.h>

#include <cmath>
#include <functional>

namespace tddb {

namespace {

constexpr const char *internalPrefix = "ombrix_td_";
constexpr int defaultLockWaitMs = 10000;
constexpr char lockWaitEnvironmentVariable[] = "OMBRIX_TD_LOCK_WAIT_MS";

const char *catalogSchema()
{
    return "CREATE TABLE IF NOT EXISTS ombrix_td_catalog(key TEXT PRIMARY KEY, value TEXT);"
           "INSERT OR IGNORE INTO ombrix_td_catalog VALUES('format','1');"
           "CREATE TABLE IF NOT EXISTS ombrix_td_users(name TEXT PRIMARY KEY COLLATE NOCASE,"
           " salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL);"
           "CREATE TABLE IF NOT EXISTS ombrix_td_tables(name TEXT PRIMARY KEY COLLATE NOCASE,"
           " create_text TEXT NOT NULL);";
}

// Databases besides the users' own; a file made before databases existed gets the table on opening.
constexpr char databasesSchema[] = "CREATE TABLE IF NOT EXISTS ombrix_td_databases(name TEXT PRIMARY KEY COLLATE NOCASE)";
constexpr char systemDatabase[] = "DBC";

bool plainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_$#][A-Za-z0-9_$#]{0,127}$"));
    return plain.match(name).hasMatch();
}

QString sqliteType(ColumnType t)
{
    switch (t) {
    case ColumnType::ByteInt:
    case ColumnType::SmallInt:
    case ColumnType::Integer:
    case ColumnType::BigInt: return QStringLiteral("INTEGER");
    case ColumnType::Float: return QStringLiteral("REAL");
    case ColumnType::Byte:
    case ColumnType::VarByte: return QStringLiteral("BLOB");
    default: return QStringLiteral("TEXT");
    }
}

// RAII for a prepared statement.
struct Statement
{
    sqlite3_stmt *st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
    bool prepare(sqlite3 *db, const QString &sql)
    {
        const QByteArray u = sql.toUtf8();
        return sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK;
    }
    void bindText(int i, const QString &v)
    {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int i, const QByteArray &v)
    {
        sqlite3_bind_blob(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
};

QVariant columnValue(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                          sqlite3_column_bytes(st, i)));
    case SQLITE_BLOB: {
        const QByteArray bytes(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
        // A FLOAT that SQLite cannot hold as a REAL (NaN, -0.0) is kept as its bits.
        const char *declared = sqlite3_column_decltype(st, i);
        double d;
        if (declared && sqlite3_stricmp(declared, "REAL") == 0
            && floatFromStored(std::string_view(bytes.constData(), size_t(bytes.size())), &d))
            return QVariant(d);
        return QVariant(bytes);
    }
    default: return QVariant();
    }
}

void bindCell(sqlite3_stmt *st, int i, const CellValue &v)
{
    switch (v.kind) {
    case CellValue::Null: sqlite3_bind_null(st, i); break;
    case CellValue::Integer: sqlite3_bind_int64(st, i, v.i); break;
    case CellValue::Real:
        if (floatNeedsBits(v.d))
            sqlite3_bind_blob(st, i, &v.d, sizeof v.d, SQLITE_TRANSIENT);
        else
            sqlite3_bind_double(st, i, v.d);
        break;
    case CellValue::Text: sqlite3_bind_text(st, i, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT); break;
    case CellValue::Blob: sqlite3_bind_blob(st, i, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT); break;
    }
}

void bindVariant(sqlite3_stmt *st, int i, const QVariant &v)
{
    if (v.isNull()) {
        sqlite3_bind_null(st, i);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool: sqlite3_bind_int64(st, i, v.toLongLong()); break;
    case QMetaType::Double: sqlite3_bind_double(st, i, v.toDouble()); break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray u = v.toString().toUtf8();
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// The value of an INSERT or UPDATE literal or parameter for a column, by the value rules. 0 or the code.
int requestValue(const InsertValue &v, const ColumnDef &col, const QVariantList &parameters, CellValue *cell)
{
    QVariant given;
    QByteArray bytes;
    SourceValue src;
    switch (v.kind) {
    case InsertValue::Null: cell->setNull(); return 0;
    case InsertValue::Number:
        bytes = v.text.toUtf8();
        if (const int rc = numberFromText(std::string_view(bytes.constData(), size_t(bytes.size())), &src))
            return rc;
        break;
    case InsertValue::Text:
        bytes = v.text.toUtf8();
        src.kind = SourceValue::Text;
        break;
    case InsertValue::Bytes:
        bytes = QByteArray::fromHex(v.text.toLatin1());
        src.kind = SourceValue::Bytes;
        break;
    case InsertValue::Parameter:
        given = parameters.value(v.parameter);
        if (given.isNull()) {
            cell->setNull();
            return 0;
        }
        if (given.typeId() == QMetaType::Double) {
            src.kind = SourceValue::Real;
            src.d = given.toDouble();
        } else if (given.typeId() == QMetaType::LongLong || given.typeId() == QMetaType::Int
                   || given.typeId() == QMetaType::Bool) {
            src.kind = SourceValue::Exact;
            src.n = given.toLongLong();
        } else if (given.typeId() == QMetaType::QByteArray) {
            bytes = given.toByteArray();
            src.kind = SourceValue::Bytes;
        } else {
            bytes = given.toString().toUtf8();
            src.kind = SourceValue::Text;
        }
        break;
    }
    if (src.kind == SourceValue::Text || src.kind == SourceValue::Bytes)
        src.text = std::string_view(bytes.constData(), size_t(bytes.size()));
    return toColumn(src, col, false, cell);
}

// A stored value as a parameter of a request run on SQLite (a FLOAT kept as its bits stays bytes).
QVariant cellVariant(const CellValue &c)
{
    switch (c.kind) {
    case CellValue::Null: return QVariant();
    case CellValue::Integer: return QVariant(qint64(c.i));
    case CellValue::Real:
        if (floatNeedsBits(c.d))
            return QVariant(QByteArray(reinterpret_cast<const char *>(&c.d), sizeof c.d));
        return QVariant(c.d);
    case CellValue::Text: return QVariant(QString::fromUtf8(c.s.data(), qsizetype(c.s.size())));
    case CellValue::Blob: return QVariant(QByteArray(c.s.data(), qsizetype(c.s.size())));
    }
    return QVariant();
}

// Runs one writing statement with text parameters; true on failure (SQLite's message stays for the caller).
bool runWrite(sqlite3 *db, const QString &sql, std::initializer_list<QString> texts)
{
    Statement st;
    if (st.prepare(db, sql))
        return true;
    int i = 0;
    for (const QString &t : texts)
        st.bindText(++i, t);
    return sqlite3_step(st.st) != SQLITE_DONE;
}

bool isInternalName(const char *name)
{
    return name && sqlite3_strnicmp(name, internalPrefix, int(strlen(internalPrefix))) == 0;
}

bool isSqliteName(const char *name)
{
    return name && sqlite3_strnicmp(name, "sqlite_", 7) == 0;
}

// The load locks live beside the catalog; a file made before they existed gets the table on opening, one
// made before loads had holders gets the holder's columns.
constexpr char loadsSchema[] = "CREATE TABLE IF NOT EXISTS ombrix_td_loads(name TEXT PRIMARY KEY COLLATE NOCASE,"
                               " target TEXT NOT NULL COLLATE NOCASE, error1 TEXT NOT NULL, error2 TEXT NOT NULL,"
                               " user TEXT NOT NULL, pid INTEGER NOT NULL DEFAULT 0, started TEXT NOT NULL DEFAULT '')";
constexpr char loadHolderColumns[] = "ALTER TABLE ombrix_td_loads ADD COLUMN pid INTEGER NOT NULL DEFAULT 0;"
                                     "ALTER TABLE ombrix_td_loads ADD COLUMN started TEXT NOT NULL DEFAULT ''";

bool isBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// What the guard saw while a statement of an outside caller was prepared: the first object it refused.
struct Guard
{
    QStringList locked; // tables held by a load
    enum class Refusal { None, Locked, Internal, Missing, Action } refusal = Refusal::None;
    QString object;
    QString action;

    int refuse(Refusal r, const char *name, const char *what)
    {
        if (refusal == Refusal::None) {
            refusal = r;
            object = QString::fromUtf8(name ? name : "");
            action = QString::fromLatin1(what);
        }
        return SQLITE_DENY;
    }
    bool isLocked(const char *name) const
    {
        const QString n = QString::fromUtf8(name ? name : "");
        for (const QString &l : locked)
            if (sameName(l, n))
                return true;
        return false;
    }
};

const char *actionName(int action)
{
    switch (action) {
    case SQLITE_READ:
    case SQLITE_SELECT: return "SELECT";
    case SQLITE_INSERT: return "INSERT";
    case SQLITE_UPDATE: return "UPDATE";
    case SQLITE_DELETE: return "DELETE";
    case SQLITE_ATTACH:
    case SQLITE_DETACH: return "ATTACH";
    case SQLITE_PRAGMA: return "PRAGMA";
    case SQLITE_ALTER_TABLE: return "ALTER";
    default: return (action >= SQLITE_CREATE_INDEX && action <= SQLITE_DROP_VIEW) ? "DDL" : "this";
    }
}

// Statements that outside callers run on SQLite may read and change the loaded rows, nothing else: the
// catalog (users and their password hashes) and SQLite's own tables stay out of reach, no file can be
// attached, and a table held by a load cannot be touched.
int guardAuthorizer(void *context, int action, const char *a1, const char *, const char *, const char *)
{
    auto *guard = static_cast<Guard *>(context);
    switch (action) {
    case SQLITE_READ:
    case SQLITE_UPDATE:
    case SQLITE_INSERT:
    case SQLITE_DELETE:
        if (isInternalName(a1))
            return guard->refuse(Guard::Refusal::Internal, a1, actionName(action));
        if (isSqliteName(a1))
            return guard->refuse(Guard::Refusal::Missing, a1, actionName(action));
        if (guard->isLocked(a1))
            return guard->refuse(Guard::Refusal::Locked, a1, actionName(action));
        return SQLITE_OK;
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default: // schema changes, ATTACH, PRAGMA, ...
        return guard->refuse(Guard::Refusal::Action, a1, actionName(action));
    }
}

// The first word of a statement and the rest after it.
QString firstWord(const QString &s, int *end)
{
    int i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    const int b = i;
    while (i < s.size() && (s.at(i).isLetterOrNumber() || s.at(i) == QLatin1Char('_')))
        ++i;
    *end = i;
    return s.mid(b, i - b).toUpper();
}

} // namespace

QString dataDirectory()
{
    const QString env = qEnvironmentVariable(dataDirEnvironmentVariable);
    if (!env.isEmpty())
        return env;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/ombrix/teradata");
}

QString fileForTdpid(const QString &tdpid)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]*$"));
    if (!plain.match(tdpid).hasMatch())
        return QString();
    return dataDirectory() + QLatin1Char('/') + tdpid.toLower() + QStringLiteral(".sqlite");
}

Database::Database() = default;

Database::~Database()
{
    close();
}

bool Database::fail(const TdError &e)
{
    error = e;
    return true;
}

bool Database::notOpen()
{
    return !db && fail(makeError(LocalStorage, QStringLiteral("no database open")));
}

int Database::lockWaitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(lockWaitEnvironmentVariable, &ok);
    return ok && ms >= 0 ? ms : defaultLockWaitMs;
}

bool Database::storageFailure(const QString &what)
{
    if (db && isBusy(sqlite3_extended_errcode(db)))
        return fail(makeError(Busy, QStringLiteral("%1: '%2' is locked by another session; waited %3 s")
                                        .arg(what, filePath)
                                        .arg(lockWaitMs() / 1000.0, 0, 'f', 1)));
    const QString detail = db ? QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))) : what;
    return fail(makeError(LocalStorage, detail));
}

// A new database holds rows and password hashes: the folder made for it and the file are for their
// owner only (SQLite gives its journal files the mode of the database file).
bool Database::createOwnerOnly(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    int code = 0;
    const int descriptor =
        platform::createNewFile(QDir::toNativeSeparators(path).toStdString(), true, &code);
    if (descriptor < 0)
        return fail(makeError(LocalStorage, QStringLiteral("cannot create '%1': %2")
                                                .arg(path, QString::fromLocal8Bit(platform::systemErrorText(code).c_str()))));
    QFile file;
    (void)file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    return false;
}

bool Database::open(const QString &path, OpenMode mode)
{
    close();
    error.clear();
    const bool exists = QFileInfo::exists(path);
    if (!exists && mode == OpenMode::ExistingOnly)
        return fail(makeError(LocalStorage, QStringLiteral("no database file '%1'").arg(path)));
    if (!exists && createOwnerOnly(path))
        return true;
    const int flags = SQLITE_OPEN_READWRITE | (mode == OpenMode::CreateIfMissing ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        storageFailure(QStringLiteral("cannot open '%1'").arg(path));
        close();
        return true;
    }
    sqlite3_busy_timeout(db, lockWaitMs());
    filePath = path;
    if (ensureCatalog(mode == OpenMode::CreateIfMissing)) {
        const TdError e = error;
        close();
        error = e;
        return true;
    }
    return false;
}

bool Database::openTdpid(const QString &tdpid)
{
    const QString path = fileForTdpid(tdpid);
    if (path.isEmpty())
        return fail(makeError(LocalStorage, QStringLiteral("'%1' is not a valid TDPID").arg(tdpid)));
    return open(path, OpenMode::ExistingOnly);
}

void Database::close()
{
    if (db)
        sqlite3_close_v2(db);
    db = nullptr;
    filePath.clear();
}

bool Database::ensureCatalog(bool create)
{
    // Sessions share the file through a write-ahead journal: readers never wait for a writer, and a
    // writer waits (at most lockWaitMs) only for another writer's short transaction. The mode is kept in
    // the file; a file still in the old mode is switched when no other session has it open.
    {
        Statement mode;
        bool wal = false;
        if (!mode.prepare(db, QStringLiteral("PRAGMA journal_mode")) && sqlite3_step(mode.st) == SQLITE_ROW)
            wal = sqlite3_stricmp(reinterpret_cast<const char *>(sqlite3_column_text(mode.st, 0)), "wal") == 0;
        sqlite3_finalize(mode.st);
        mode.st = nullptr;
        if (!wal)
            (void)sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
    Statement st;
    int rc = st.prepare(db, QStringLiteral("SELECT value FROM ombrix_td_catalog WHERE key='format'"))
        ? sqlite3_errcode(db) : sqlite3_step(st.st);
    if (isBusy(rc))
        return storageFailure(QStringLiteral("reading the catalog"));
    if (rc != SQLITE_ROW && !create)
        return fail(makeError(LocalStorage, QStringLiteral("'%1' is not a Teradata stand-in database").arg(filePath)));
    sqlite3_finalize(st.st);
    st.st = nullptr;
    // Only a file without the locks table (or its holder columns) is written to here.
    bool haveLoads = false;
    bool haveHolders = false;
    if (!st.prepare(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='ombrix_td_loads'"))) {
        rc = sqlite3_step(st.st);
        if (isBusy(rc))
            return storageFailure(QStringLiteral("reading the catalog"));
        haveLoads = rc == SQLITE_ROW;
        haveHolders = haveLoads && QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.st, 0)))
                                       .contains(QLatin1String(" pid "));
    }
    sqlite3_finalize(st.st);
    st.st = nullptr;
    bool haveDatabases = false;
    if (!st.prepare(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='ombrix_td_databases'")))
        haveDatabases = sqlite3_step(st.st) == SQLITE_ROW;
    sqlite3_finalize(st.st);
    st.st = nullptr;
    if ((create && sqlite3_exec(db, catalogSchema(), nullptr, nullptr, nullptr) != SQLITE_OK)
        || (!haveLoads && sqlite3_exec(db, loadsSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        || (haveLoads && !haveHolders && sqlite3_exec(db, loadHolderColumns, nullptr, nullptr, nullptr) != SQLITE_OK)
        || (!haveDatabases && sqlite3_exec(db, databasesSchema, nullptr, nullptr, nullptr) != SQLITE_OK))
        return storageFailure(QStringLiteral("preparing the catalog"));
    return !haveDatabases && moveUnqualifiedTables();
}

bool Database::moveUnqualifiedTables()
{
    // A file from before databases keeps its tables under their bare names: they move into the first
    // user's database (where an unqualified name finds them, as before), with their load locks.
    QStringList names;
    {
        Statement st;
        if (st.prepare(db, QStringLiteral("SELECT name FROM ombrix_td_tables WHERE instr(name, '.') = 0")))
            return storageFailure(QStringLiteral("reading the tables"));
        while (sqlite3_step(st.st) == SQLITE_ROW)
            names << columnValue(st.st, 0).toString();
    }
    if (names.isEmpty())
        return false;
    const QString into = defaultDatabase();
    return inSavepoint(QStringLiteral("moving the tables into database '%1'").arg(into), [&] {
        for (const QString &n : std::as_const(names)) {
            const QString stored = into + QLatin1Char('.') + n;
            if (sqlite3_exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(sqliteQuoted(n), sqliteQuoted(stored))
                                     .toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK
                || runWrite(db, QStringLiteral("UPDATE ombrix_td_tables SET name=?1 WHERE name=?2"), {stored, n}))
                return true;
        }
        const QString prefix = into + QLatin1Char('.');
        return runWrite(db, QStringLiteral("UPDATE ombrix_td_loads SET name=?1||name, target=?1||target, error1=?1||error1, "
                                           "error2=?1||error2 WHERE instr(name, '.') = 0"), {prefix});
    });
}

bool Database::databaseExists(const QString &name, QString *canonical)
{
    if (name.compare(QLatin1String(systemDatabase), Qt::CaseInsensitive) == 0) {
        if (canonical)
            *canonical = QString::fromLatin1(systemDatabase);
        return true;
    }
    Statement st;
    if (!db || st.prepare(db, QStringLiteral("SELECT name FROM ombrix_td_users WHERE name=?1 "
                                             "UNION ALL SELECT name FROM ombrix_td_databases WHERE name=?1")))
        return false;
    st.bindText(1, name);
    if (sqlite3_step(st.st) != SQLITE_ROW)
        return false;
    if (canonical)
        *canonical = columnValue(st.st, 0).toString();
    return true;
}

bool Database::createDatabase(const QString &name)
{
    if (notOpen())
        return true;
    if (!plainName(name))
        return fail(makeError(SyntaxError, QStringLiteral("'%1' is not a valid database name").arg(name)));
    if (databaseExists(name))
        return fail(TdError{UserExists, QStringLiteral("Database '%1' already exists.").arg(name)});
    if (runWrite(db, QStringLiteral("INSERT INTO ombrix_td_databases(name) VALUES(?)"), {name}))
        return storageFailure(QStringLiteral("creating database '%1'").arg(name));
    error.clear();
    return false;
}

bool Database::setDefaultDatabase(const QString &name)
{
    QString canonical;
    if (!databaseExists(name, &canonical))
        return fail(makeError(DatabaseMissing, name));
    sessionDatabase = canonical;
    error.clear();
    return false;
}

QString Database::defaultDatabase()
{
    if (!sessionDatabase.isEmpty())
        return sessionDatabase;
    Statement st;
    if (db && !st.prepare(db, QStringLiteral("SELECT name FROM ombrix_td_users ORDER BY rowid LIMIT 1"))
        && sqlite3_step(st.st) == SQLITE_ROW)
        return columnValue(st.st, 0).toString();
    return QString::fromLatin1(systemDatabase);
}

bool Database::resolve(const QString &name, QString *stored)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        *stored = defaultDatabase() + QLatin1Char('.') + name;
        return false;
    }
    QString database;
    if (!databaseExists(name.left(dot), &database))
        return fail(makeError(DatabaseMissing, name.left(dot)));
    *stored = database + name.mid(dot);
    return false;
}

QString Database::inDatabaseOf(const QString &of, const QString &name)
{
    if (name.contains(QLatin1Char('.')))
        return name;
    const qsizetype dot = of.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : of.left(dot + 1) + name;
}

bool Database::addUser(const QString &user, const QByteArray &password)
{
    if (notOpen())
        return true;
    if (!plainName(user))
        return fail(makeError(SyntaxError, QStringLiteral("'%1' is not a valid user name").arg(user)));
    QString existing;
    if (user.compare(QLatin1String(systemDatabase), Qt::CaseInsensitive) != 0 && databaseExists(user, &existing)
        && !users().contains(existing, Qt::CaseInsensitive))
        return fail(TdError{UserExists, QStringLiteral("Database '%1' already exists.").arg(existing)});
    const PasswordHash h = hashPassword(password);
    Statement st;
    if (st.prepare(db, QStringLiteral("INSERT INTO ombrix_td_users(name,salt,hash,iterations) VALUES(?,?,?,?)")))
        return storageFailure(QStringLiteral("adding a user"));
    st.bindText(1, user);
    st.bindBlob(2, h.salt);
    st.bindBlob(3, h.hash);
    sqlite3_bind_int(st.st, 4, h.iterations);
    const int rc = sqlite3_step(st.st);
    if (rc == SQLITE_CONSTRAINT)
        return fail(makeError(UserExists, user));
    if (rc != SQLITE_DONE)
        return storageFailure(QStringLiteral("adding a user"));
    return false;
}

bool Database::setPassword(const QString &user, const QByteArray &password)
{
    if (notOpen())
        return true;
    const PasswordHash h = hashPassword(password);
    Statement st;
    if (st.prepare(db, QStringLiteral("UPDATE ombrix_td_users SET salt=?, hash=?, iterations=? WHERE name=?")))
        return storageFailure(QStringLiteral("changing a password"));
    st.bindBlob(1, h.salt);
    st.bindBlob(2, h.hash);
    sqlite3_bind_int(st.st, 3, h.iterations);
    st.bindText(4, user);
    if (sqlite3_step(st.st) != SQLITE_DONE)
        return storageFailure(QStringLiteral("changing a password"));
    if (sqlite3_changes(db) == 0)
        return fail(makeError(ObjectMissing, user));
    return false;
}

bool Database::checkLogon(const QString &user, const QByteArray &password)
{
    if (notOpen())
        return true;
    Statement st;
    if (st.prepare(db, QStringLiteral("SELECT salt, hash, iterations FROM ombrix_td_users WHERE name=?")))
        return storageFailure(QStringLiteral("reading the users"));
    st.bindText(1, user);
    const int rc = sqlite3_step(st.st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return storageFailure(QStringLiteral("reading the users"));
    PasswordHash stored;
    if (rc == SQLITE_ROW) {
        stored.salt = columnValue(st.st, 0).toByteArray();
        stored.hash = columnValue(st.st, 1).toByteArray();
        stored.iterations = sqlite3_column_int(st.st, 2);
    }
    if (rc != SQLITE_ROW || !passwordMatches(password, stored))
        return fail(makeError(LogonFailed));
    sessionUser = user;
    sessionDatabase = user;
    (void)databaseExists(user, &sessionDatabase); // as the catalog spells it
    error.clear();
    return false;
}

QStringList Database::users()
{
    QStringList out;
    Statement st;
    if (!db || st.prepare(db, QStringLiteral("SELECT name FROM ombrix_td_users ORDER BY name")))
        return out;
    while (sqlite3_step(st.st) == SQLITE_ROW)
        out << columnValue(st.st, 0).toString();
    return out;
}

bool Database::showTable(const QString &name, QString *createText)
{
    if (notOpen())
        return true;
    QString stored;
    if (resolve(name, &stored))
        return true;
    Statement st;
    if (st.prepare(db, QStringLiteral("SELECT create_text FROM ombrix_td_tables WHERE name=?")))
        return storageFailure(QStringLiteral("reading the tables"));
    st.bindText(1, stored);
    const int rc = sqlite3_step(st.st);
    if (rc == SQLITE_DONE)
        return fail(makeError(ObjectMissing, name));
    if (rc != SQLITE_ROW)
        return storageFailure(QStringLiteral("reading the tables"));
    *createText = columnValue(st.st, 0).toString();
    error.clear();
    return false;
}

bool Database::tableExists(const QString &name)
{
    QString text;
    return !showTable(name, &text);
}

bool Database::table(const QString &name, TableDef *def)
{
    QString text;
    if (showTable(name, &text))
        return true;
    TdError e;
    if (parseCreateTable(text, def, &e))
        return fail(makeError(LocalStorage, QStringLiteral("stored definition of '%1' is damaged").arg(name)));
    // The definition goes by the stored name, which every statement on SQLite uses.
    return resolve(name, &def->name);
}

bool Database::createTable(const QString &createText, TableDef *created)
{
    TableDef def;
    TdError e;
    if (parseCreateTable(createText, &def, &e))
        return fail(e);
    if (createTable(def))
        return true;
    if (created)
        *created = def;
    return false;
}

bool Database::inSavepoint(const QString &what, const std::function<bool()> &writes)
{
    // Outside a transaction of the caller, the RELEASE is the commit: its outcome is the statement's.
    const bool outermost = sqlite3_get_autocommit(db) != 0;
    if (sqlite3_exec(db, "SAVEPOINT ombrix_change", nullptr, nullptr, nullptr) != SQLITE_OK)
        return storageFailure(what);
    bool failed = writes();
    if (!failed)
        failed = sqlite3_exec(db, "RELEASE ombrix_change", nullptr, nullptr, nullptr) != SQLITE_OK;
    if (failed) {
        storageFailure(what);
        const TdError e = error;
        sqlite3_exec(db, "ROLLBACK TO ombrix_change; RELEASE ombrix_change", nullptr, nullptr, nullptr);
        if (outermost && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        error = e;
        return true;
    }
    error.clear();
    return false;
}

bool Database::createTable(const TableDef &def)
{
    if (notOpen())
        return true;
    QString stored;
    if (resolve(def.name, &stored))
        return true;
    const QString bare = stored.mid(stored.indexOf(QLatin1Char('.')) + 1);
    if (bare.startsWith(QLatin1String(internalPrefix), Qt::CaseInsensitive)
        || bare.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) || bare.contains(QLatin1Char('.')))
        return fail(makeError(SyntaxError, QStringLiteral("'%1' is a reserved name").arg(def.name)));
    if (tableExists(stored))
        return fail(makeError(TableExists, def.name));
    QStringList cols;
    for (const ColumnDef &c : def.columns)
        cols << sqliteQuoted(c.name) + QLatin1Char(' ') + sqliteType(c.type);
    const QString create = QStringLiteral("CREATE TABLE %1 (%2)").arg(sqliteQuoted(stored), cols.join(QLatin1Char(',')));
    const QString text = def.createText.isEmpty() ? def.canonicalCreateText(stored) : def.createText;
    return inSavepoint(QStringLiteral("creating table '%1'").arg(def.name), [&] {
        return sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK
            || runWrite(db, QStringLiteral("INSERT INTO ombrix_td_tables(name, create_text) VALUES(?,?)"), {stored, text});
    });
}

bool Database::dropTable(const QString &name)
{
    if (notOpen())
        return true;
    if (!tableExists(name))
        return true; // 3807 or 3802 set by tableExists
    QString stored;
    if (resolve(name, &stored) || refuseRunningLoad(stored))
        return true;
    return dropTableAsHolder(stored);
}

bool Database::dropTableAsHolder(const QString &name)
{
    // A dropped table is no longer held; dropping the target of a load ends the load's hold on all three.
    return inSavepoint(QStringLiteral("dropping table '%1'").arg(name), [&] {
        return sqlite3_exec(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(sqliteQuoted(name)).toUtf8().constData(),
                            nullptr, nullptr, nullptr) != SQLITE_OK
            || runWrite(db, QStringLiteral("DELETE FROM ombrix_td_tables WHERE name=?"), {name})
            || runWrite(db, QStringLiteral("DELETE FROM ombrix_td_loads WHERE name=?1 OR target=?1"), {name});
    });
}

QStringList Database::tableNames(const QString &database)
{
    QStringList out;
    Statement st;
    if (!db || st.prepare(db, QStringLiteral("SELECT name FROM ombrix_td_tables ORDER BY name")))
        return out;
    const QString prefix = database + QLatin1Char('.');
    while (sqlite3_step(st.st) == SQLITE_ROW) {
        const QString name = columnValue(st.st, 0).toString();
        if (database.isEmpty())
            out << name;
        else if (name.startsWith(prefix, Qt::CaseInsensitive))
            out << name.mid(prefix.size());
    }
    return out;
}

qint64 Database::rowCount(const QString &name)
{
    QString stored;
    if (!tableExists(name) || resolve(name, &stored))
        return -1;
    Statement st;
    if (st.prepare(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqliteQuoted(stored))) || sqlite3_step(st.st) != SQLITE_ROW) {
        storageFailure(QStringLiteral("counting rows"));
        return -1;
    }
    return sqlite3_column_int64(st.st, 0);
}

bool Database::tableRows(const QString &name, ResultSet *out)
{
    TableDef def;
    if (table(name, &def) || refuseLocked(def.name))
        return true;
    return runSqlite(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(sqliteQuoted(def.name)), out, false);
}

bool Database::runSqlite(const QString &statement, ResultSet *out, bool guarded, const QVariantList &parameters)
{
    // An outside caller's statement names tables as Teradata does; SQLite gets their stored names.
    QString sqliteStatement = statement;
    if (guarded) {
        TdError refused;
        const TableResolver storedName = [this](const QStringList &parts, QString *stored, TdError *e) {
            const QString name = parts.join(QLatin1Char('.'));
            QString s;
            if (parts.size() == 2 && !databaseExists(parts.first())) {
                *e = makeError(DatabaseMissing, parts.first());
                return false;
            }
            // An unqualified name that is no table of the default database stays as written (SQLite then
            // says what it is not); a qualified one always goes by its stored name.
            if (!resolve(name, &s) && (parts.size() == 2 || tableExists(s)))
                *stored = s;
            return true;
        };
        if (rewriteTableReferences(statement, storedName, &sqliteStatement, &refused))
            return fail(refused);
    }
    Guard guard;
    if (guarded) {
        Statement locks;
        if (locks.prepare(db, QStringLiteral("SELECT name FROM ombrix_td_loads")))
            return storageFailure(QStringLiteral("reading the load locks"));
        while (sqlite3_step(locks.st) == SQLITE_ROW)
            guard.locked << columnValue(locks.st, 0).toString();
        sqlite3_set_authorizer(db, guardAuthorizer, &guard);
    }
    Statement st;
    const bool bad = st.prepare(db, sqliteStatement);
    if (guarded)
        sqlite3_set_authorizer(db, nullptr, nullptr);
    if (bad) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        switch (guard.refusal) {
        case Guard::Refusal::Locked: {
            LoadLock lock;
            return loadHolding(guard.object, &lock) ? fail(makeError(BeingLoaded, lock.qualified(guard.object)))
                                                    : fail(makeError(BeingLoaded, guard.object));
        }
        case Guard::Refusal::Internal:
            return fail(makeError(NoAccess, QStringLiteral("%1 access to %2").arg(guard.action, guard.object)));
        case Guard::Refusal::Missing: return fail(makeError(ObjectMissing, guard.object));
        case Guard::Refusal::Action:
            return fail(makeError(NoAccess, QStringLiteral("%1 access to %2")
                                                .arg(guard.action, guard.object.isEmpty() ? QStringLiteral("this database")
                                                                                          : guard.object)));
        case Guard::Refusal::None: break;
        }
        if (msg.contains(QLatin1String("no such table")))
            return fail(makeError(ObjectMissing, msg.section(QLatin1Char(':'), 1).trimmed()));
        if (msg.contains(QLatin1String("no such column")))
            return fail(makeError(ColumnMissing, msg.section(QLatin1Char(':'), 1).trimmed()));
        return fail(makeError(SyntaxError, msg));
    }
    if (!st.st) { // only a comment
        if (out)
            *out = ResultSet();
        return false;
    }
    const int marks = sqlite3_bind_parameter_count(st.st);
    if (marks != parameters.size())
        return fail(makeError(SyntaxError, QStringLiteral("the request has %1 parameter(s), %2 value(s) were given")
                                               .arg(marks).arg(parameters.size())));
    for (int i = 0; i < marks; ++i)
        bindVariant(st.st, i + 1, parameters.at(i));
    ResultSet rs;
    const int n = sqlite3_column_count(st.st);
    QMap<QString, TableDef> tables;
    for (int i = 0; i < n; ++i) {
        rs.columnNames << QString::fromUtf8(sqlite3_column_name(st.st, i));
        const char *table = sqlite3_column_table_name(st.st, i);
        const char *origin = sqlite3_column_origin_name(st.st, i);
        ColumnDef type;
        bool known = false;
        if (table && origin && !isInternalName(table)) {
            const QString name = QString::fromUtf8(table).toLower();
            if (!tables.contains(name)) {
                TableDef def;
                QString text;
                TdError ignored;
                if (!showTable(QString::fromUtf8(table), &text) && !parseCreateTable(text, &def, &ignored))
                    tables.insert(name, def);
            }
            const TableDef def = tables.value(name);
            const int c = def.columnIndex(QString::fromUtf8(origin));
            if (c >= 0) {
                type = def.columns.at(c);
                known = true;
            }
        }
        rs.columnTypes << type;
        rs.typeKnown << known;
    }
    int rc;
    while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << columnValue(st.st, i);
        rs.rows << row;
    }
    if (rc != SQLITE_DONE)
        return storageFailure(QStringLiteral("running the statement"));
    rs.activityCount = n > 0 ? rs.rows.size() : sqlite3_changes(db);
    if (out)
        *out = rs;
    error.clear();
    return false;
}

QString LoadLock::qualified(const QString &table) const
{
    return table.contains(QLatin1Char('.')) ? table : user + QLatin1Char('.') + table;
}

bool Database::loadHolding(const QString &teradataName, LoadLock *lock)
{
    if (notOpen())
        return false;
    error.clear();
    QString name;
    if (resolve(teradataName, &name))
        return false;
    Statement st;
    if (st.prepare(db, QStringLiteral("SELECT target, error1, error2, user, pid, started FROM ombrix_td_loads WHERE name=?"))) {
        storageFailure(QStringLiteral("reading the load locks"));
        return false;
    }
    st.bindText(1, name);
    const int rc = sqlite3_step(st.st);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            storageFailure(QStringLiteral("reading the load locks"));
        return false;
    }
    lock->target = columnValue(st.st, 0).toString();
    lock->errorTable1 = columnValue(st.st, 1).toString();
    lock->errorTable2 = columnValue(st.st, 2).toString();
    lock->user = columnValue(st.st, 3).toString();
    lock->holder.pid = sqlite3_column_int64(st.st, 4);
    lock->holder.started = columnValue(st.st, 5).toString();
    return true;
}

bool Database::refuseRunningLoad(const QString &name)
{
    LoadLock lock;
    if (!loadHolding(name, &lock))
        return error.isError();
    if (lock.holder.pid == thisProcess().pid || !lock.running())
        return false;
    return fail(makeError(BeingLoaded, lock.qualified(name)));
}

bool Database::writeLock(const LoadLock &lock)
{
    for (const QString &name : {lock.target, lock.errorTable1, lock.errorTable2}) {
        Statement st;
        if (st.prepare(db, QStringLiteral("INSERT OR REPLACE INTO ombrix_td_loads(name, target, error1, error2, user, pid, started) "
                                          "VALUES(?,?,?,?,?,?,?)")))
            return true;
        st.bindText(1, name);
        st.bindText(2, lock.target);
        st.bindText(3, lock.errorTable1);
        st.bindText(4, lock.errorTable2);
        st.bindText(5, lock.user);
        sqlite3_bind_int64(st.st, 6, lock.holder.pid);
        st.bindText(7, lock.holder.started);
        if (sqlite3_step(st.st) != SQLITE_DONE)
            return true;
    }
    return false;
}

bool Database::deleteRows(const QString &table)
{
    return sqlite3_exec(db, QStringLiteral("DELETE FROM %1").arg(sqliteQuoted(table)).toUtf8().constData(), nullptr,
                        nullptr, nullptr) != SQLITE_OK;
}

bool Database::beginLoad(const LoadLock &wanted, const TableDef &errorTable1, const TableDef &errorTable2,
                         BeginResult *result)
{
    *result = BeginResult();
    if (notOpen())
        return true;
    // One write transaction from the first check to the recorded lock: a second job waits for it and
    // then finds the lock.
    if (begin()) {
        result->refusal = BeginResult::Database;
        return true;
    }
    auto refuse = [&](BeginResult::Refusal why, const QString &table = QString()) {
        const TdError e = error;
        rollback();
        error = e;
        result->refusal = why;
        result->table = table;
        return true;
    };
    TableDef target;
    if (table(wanted.target, &target))
        return refuse(BeginResult::Database);
    // A load that holds any of the three tables refuses this one, unless it is a paused load of the same
    // three tables, which this one restarts.
    bool restart = false;
    for (const QString &name : {wanted.target, wanted.errorTable1, wanted.errorTable2}) {
        LoadLock held;
        if (!loadHolding(name, &held)) {
            if (error.isError())
                return refuse(BeginResult::Database);
            continue;
        }
        const bool same = sameName(held.target, wanted.target) && sameName(held.errorTable1, wanted.errorTable1)
                       && sameName(held.errorTable2, wanted.errorTable2);
        if (!same || held.running()) {
            fail(makeError(BeingLoaded, held.qualified(name)));
            return refuse(BeginResult::Database);
        }
        restart = true;
    }
    if (restart) {
        // Whatever the paused job stored goes: the load starts again from its first record.
        if (deleteRows(wanted.target)) {
            storageFailure(QStringLiteral("restarting the load of '%1'").arg(wanted.target));
            return refuse(BeginResult::Database);
        }
        for (const QString &e : {wanted.errorTable1, wanted.errorTable2})
            if (tableExists(e) && dropTableAsHolder(e))
                return refuse(BeginResult::Database);
    } else {
        const qint64 n = rowCount(wanted.target);
        if (n < 0)
            return refuse(BeginResult::Database);
        if (n > 0)
            return refuse(BeginResult::TargetNotEmpty, wanted.target);
    }
    for (const QString &e : {wanted.errorTable1, wanted.errorTable2})
        if (tableExists(e)) {
            fail(makeError(TableExists, e));
            return refuse(BeginResult::ErrorTableExists, e);
        }
    if (createTable(errorTable1) || createTable(errorTable2))
        return refuse(BeginResult::Database);
    LoadLock lock = wanted;
    lock.holder = thisProcess();
    if (writeLock(lock)) {
        storageFailure(QStringLiteral("locking the tables of a load"));
        return refuse(BeginResult::Database);
    }
    if (commit()) {
        result->refusal = BeginResult::Database;
        return true;
    }
    result->restarted = restart;
    error.clear();
    return false;
}

bool Database::pauseLoad(const LoadLock &lock)
{
    if (notOpen())
        return true;
    if (begin())
        return true;
    LoadLock paused = lock;
    paused.holder = ProcessIdentity();
    bool failed = false;
    for (const QString &t : {lock.target, lock.errorTable1, lock.errorTable2})
        failed = failed || (tableExists(t) && deleteRows(t));
    if (failed || writeLock(paused)) {
        storageFailure(QStringLiteral("pausing the load of '%1'").arg(lock.target));
        const TdError e = error;
        rollback();
        error = e;
        return true;
    }
    return commit();
}

bool Database::endLoad(const LoadLock &lock, bool dropErrorTable1, bool dropErrorTable2)
{
    if (notOpen())
        return true;
    if (begin())
        return true;
    auto abort = [&] {
        const TdError e = error;
        rollback();
        error = e;
        return true;
    };
    if ((dropErrorTable1 && dropTableAsHolder(lock.errorTable1)) || (dropErrorTable2 && dropTableAsHolder(lock.errorTable2)))
        return abort();
    if (runWrite(db, QStringLiteral("DELETE FROM ombrix_td_loads WHERE target=?"), {lock.target})) {
        storageFailure(QStringLiteral("ending the load of '%1'").arg(lock.target));
        return abort();
    }
    return commit();
}

bool Database::refuseLocked(const QString &name)
{
    LoadLock lock;
    if (!loadHolding(name, &lock))
        return false;
    return fail(makeError(BeingLoaded, lock.qualified(name)));
}

bool Database::lockForLoad(const LoadLock &lock)
{
    if (notOpen())
        return true;
    return inSavepoint(QStringLiteral("locking the tables of a load"), [&] { return writeLock(lock); });
}

bool Database::releaseLoad(const QString &target)
{
    if (notOpen())
        return true;
    if (runWrite(db, QStringLiteral("DELETE FROM ombrix_td_loads WHERE target=?"), {target}))
        return storageFailure(QStringLiteral("releasing the tables of a load"));
    return false;
}

QString Database::qualified(const QString &table) const
{
    return table.contains(QLatin1Char('.')) || sessionUser.isEmpty() ? table : sessionUser + QLatin1Char('.') + table;
}

bool Database::insertRow(const QString &statement, ResultSet *out, const QVariantList &parameters)
{
    InsertStatement ins;
    TdError e;
    if (parseInsert(statement, &ins, &e))
        return fail(e);
    TableDef def;
    if (table(ins.table, &def) || refuseLocked(def.name))
        return true;
    QList<int> columns;
    if (ins.columns.isEmpty()) {
        for (int c = 0; c < def.columns.size(); ++c)
            columns << c;
    } else {
        for (const QString &name : std::as_const(ins.columns)) {
            const int c = def.columnIndex(name);
            if (c < 0)
                return fail(makeError(ColumnMissing, QStringLiteral("%1 in %2").arg(name, def.name)));
            columns << c;
        }
    }
    if (columns.size() != ins.values.size())
        return fail(makeError(3812, QStringLiteral("The positional assignment list has too %1 values.")
                                        .arg(columns.size() > ins.values.size() ? QStringLiteral("few") : QStringLiteral("many"))));
    int marks = 0;
    for (const InsertValue &v : std::as_const(ins.values))
        marks += v.kind == InsertValue::Parameter;
    if (marks != parameters.size())
        return fail(makeError(SyntaxError, QStringLiteral("the request has %1 parameter(s), %2 value(s) were given")
                                               .arg(marks).arg(parameters.size())));

    std::vector<CellValue> cells(size_t(def.columns.size()));
    for (int k = 0; k < columns.size(); ++k)
        if (const int rc = requestValue(ins.values.at(k), def.columns.at(columns.at(k)), parameters, &cells[size_t(columns.at(k))]))
            return fail(makeError(rc));
    for (int c = 0; c < def.columns.size(); ++c)
        if (def.columns.at(c).notNull && cells[size_t(c)].kind == CellValue::Null)
            return fail(makeError(ColumnNotNull, def.columns.at(c).name));

    // The unique primary index, then (SET tables) the whole row, must not be taken already.
    auto taken = [&](const QList<int> &cols) -> int {
        QStringList where;
        for (int c : cols)
            where << QStringLiteral("%1 IS ?").arg(sqliteQuoted(def.columns.at(c).name));
        Statement st;
        if (st.prepare(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(sqliteQuoted(def.name), where.join(QLatin1String(" AND ")))))
            return -1;
        for (int k = 0; k < cols.size(); ++k)
            bindCell(st.st, k + 1, cells[size_t(cols.at(k))]);
        const int rc = sqlite3_step(st.st);
        return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
    };
    QList<int> all;
    for (int c = 0; c < def.columns.size(); ++c)
        all << c;
    const int upi = def.uniquePrimaryIndex && !def.primaryIndex.isEmpty() ? taken(def.primaryIndex) : 0;
    const int row = upi == 0 && !def.multiset ? taken(all) : 0;
    if (upi < 0 || row < 0)
        return storageFailure(QStringLiteral("checking for duplicates"));
    if (upi > 0)
        return fail(makeError(DuplicateUniquePrimeKey, qualified(def.name)));
    if (row > 0)
        return fail(makeError(DuplicateRow, qualified(def.name)));

    QStringList names, marksText;
    for (const ColumnDef &c : std::as_const(def.columns)) {
        names << sqliteQuoted(c.name);
        marksText << QStringLiteral("?");
    }
    Statement st;
    if (st.prepare(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(sqliteQuoted(def.name), names.join(QLatin1Char(',')), marksText.join(QLatin1Char(',')))))
        return storageFailure(QStringLiteral("inserting a row"));
    for (size_t c = 0; c < cells.size(); ++c)
        bindCell(st.st, int(c) + 1, cells[c]);
    if (sqlite3_step(st.st) != SQLITE_DONE)
        return storageFailure(QStringLiteral("inserting a row"));
    if (out) {
        *out = ResultSet();
        out->activityCount = 1;
    }
    error.clear();
    return false;
}

bool Database::updateRows(const QString &statement, ResultSet *out, const QVariantList &parameters)
{
    UpdateStatement upd;
    TdError e;
    if (parseUpdate(statement, &upd, &e))
        return fail(e);
    TableDef def;
    if (table(upd.table, &def) || refuseLocked(def.name))
        return true;
    const QVariantList setParameters = parameters.mid(0, upd.setParameters);
    const QVariantList whereParameters = parameters.mid(upd.setParameters);
    QList<int> columns;
    QVariantList values;
    QStringList assignments;
    for (int k = 0; k < upd.columns.size(); ++k) {
        const int c = def.columnIndex(upd.columns.at(k));
        if (c < 0)
            return fail(makeError(ColumnMissing, QStringLiteral("%1 in %2").arg(upd.columns.at(k), def.name)));
        CellValue cell;
        if (const int rc = requestValue(upd.values.at(k), def.columns.at(c), setParameters, &cell))
            return fail(makeError(rc));
        if (cell.kind == CellValue::Null && def.columns.at(c).notNull)
            return fail(makeError(ColumnNotNull, def.columns.at(c).name));
        columns << c;
        values << cellVariant(cell);
        assignments << QStringLiteral("%1 = ?").arg(sqliteQuoted(def.columns.at(c).name));
    }
    // A new unique primary index value must not be taken by another row, nor given to two rows.
    bool indexChanges = false;
    for (int c : std::as_const(def.primaryIndex))
        indexChanges = indexChanges || columns.contains(c);
    if (def.uniquePrimaryIndex && indexChanges) {
        QStringList pi;
        for (int c : std::as_const(def.primaryIndex))
            pi << sqliteQuoted(def.columns.at(c).name);
        ResultSet matched;
        if (runSqlite(QStringLiteral("SELECT rowid, %1 FROM %2 %3").arg(pi.join(QLatin1Char(',')), sqliteQuoted(def.name), upd.where),
                      &matched, true, whereParameters))
            return true;
        QSet<QString> newKeys;
        QStringList matchedIds;
        for (const QVariantList &row : std::as_const(matched.rows))
            matchedIds << QString::number(row.at(0).toLongLong());
        for (const QVariantList &row : std::as_const(matched.rows)) {
            QVariantList key;
            for (int p = 0; p < def.primaryIndex.size(); ++p) {
                const int at = columns.indexOf(def.primaryIndex.at(p));
                key << (at >= 0 ? values.at(at) : row.at(p + 1));
            }
            QStringList keyText;
            QStringList where;
            for (int p = 0; p < key.size(); ++p) {
                keyText << (key.at(p).isNull() ? QStringLiteral("\x01null") : key.at(p).toString());
                where << QStringLiteral("%1 IS ?").arg(pi.at(p));
            }
            const QString keyId = keyText.join(QChar(0));
            if (newKeys.contains(keyId))
                return fail(makeError(DuplicateUniquePrimeKey, qualified(def.name)));
            newKeys.insert(keyId);
            ResultSet other;
            if (runSqlite(QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND rowid NOT IN (%3) LIMIT 1")
                              .arg(sqliteQuoted(def.name), where.join(QLatin1String(" AND ")), matchedIds.join(QLatin1Char(','))),
                          &other, false, key))
                return true;
            if (!other.rows.isEmpty())
                return fail(makeError(DuplicateUniquePrimeKey, qualified(def.name)));
        }
    }
    return runSqlite(QStringLiteral("UPDATE %1 SET %2 %3").arg(sqliteQuoted(def.name), assignments.join(QLatin1String(", ")), upd.where),
                     out, true, values + whereParameters);
}

bool Database::executeOne(const QString &request, ResultSet *out, const QVariantList &parameters)
{
    const QString statement = withoutLeadingComments(request);
    int end = 0;
    const QString w = firstWord(statement, &end);
    auto objectAfter = [&](const char *second, QString *name) {
        int e2 = 0;
        const QString rest = statement.mid(end);
        if (firstWord(rest, &e2) != QLatin1String(second))
            return false;
        int used = 0;
        *name = readObjectName(rest.mid(e2), &used);
        return !name->isEmpty() && rest.mid(e2 + used).trimmed().isEmpty();
    };
    ResultSet rs;
    QString name;
    if (w == QLatin1String("DATABASE")) {
        int used = 0;
        name = readObjectName(statement.mid(end), &used);
        if (name.isEmpty() || !statement.mid(end + used).trimmed().isEmpty())
            return fail(makeError(SyntaxError, QStringLiteral("expected DATABASE name")));
        if (setDefaultDatabase(name))
            return true;
        if (out)
            *out = rs;
        return false;
    }
    if (w == QLatin1String("CREATE") || w == QLatin1String("CT")) {
        int e2 = 0;
        const QString second = firstWord(statement.mid(end), &e2);
        if (second == QLatin1String("DATABASE")) {
            // CREATE DATABASE name [FROM owner] [AS PERM = n, ...]: the options mean nothing here.
            int used = 0;
            const QString rest = statement.mid(end + e2);
            name = readObjectName(rest, &used);
            int e3 = 0;
            const QString after = firstWord(rest.mid(used), &e3);
            if (name.isEmpty() || name.contains(QLatin1Char('.'))
                || !(after.isEmpty() || after == QLatin1String("FROM") || after == QLatin1String("AS")))
                return fail(makeError(SyntaxError, QStringLiteral("expected CREATE DATABASE name [FROM owner] [AS ...]")));
            if (!after.isEmpty() && rest.mid(used).trimmed().size() == after.size())
                return fail(makeError(SyntaxError, QStringLiteral("expected CREATE DATABASE name [FROM owner] [AS ...]")));
            if (createDatabase(name))
                return true;
            if (out)
                *out = rs;
            return false;
        }
        if (w == QLatin1String("CT") || second == QLatin1String("TABLE") || second == QLatin1String("SET")
            || second == QLatin1String("MULTISET")) {
            if (createTable(statement))
                return true;
            if (out)
                *out = rs;
            return false;
        }
        return fail(makeError(SyntaxError, QStringLiteral("only CREATE TABLE is supported")));
    }
    if (w == QLatin1String("DROP")) {
        if (!objectAfter("TABLE", &name))
            return fail(makeError(SyntaxError, QStringLiteral("expected DROP TABLE name")));
        if (dropTable(name))
            return true;
        if (out)
            *out = rs;
        return false;
    }
    if (w == QLatin1String("SHOW")) {
        if (!objectAfter("TABLE", &name))
            return fail(makeError(SyntaxError, QStringLiteral("expected SHOW TABLE name")));
        QString text;
        if (showTable(name, &text))
            return true;
        rs.columnNames << QStringLiteral("Request Text");
        rs.rows << QVariantList{text + QLatin1Char(';')};
        rs.activityCount = 1;
        if (out)
            *out = rs;
        return false;
    }
    if (w == QLatin1String("HELP")) {
        TableDef def;
        if (!objectAfter("TABLE", &name))
            return fail(makeError(SyntaxError, QStringLiteral("expected HELP TABLE name")));
        if (table(name, &def))
            return true;
        rs.columnNames << QStringLiteral("Column Name") << QStringLiteral("Type") << QStringLiteral("Nullable");
        for (const ColumnDef &c : def.columns)
            rs.rows << QVariantList{c.name, c.typeText(), c.notNull ? QStringLiteral("N") : QStringLiteral("Y")};
        rs.activityCount = rs.rows.size();
        if (out)
            *out = rs;
        return false;
    }
    if (w == QLatin1String("INSERT") || w == QLatin1String("INS"))
        return insertRow(statement, out, parameters);
    if (w == QLatin1String("UPDATE") || w == QLatin1String("UPD"))
        return updateRows(statement, out, parameters);
    QString sql = statement;
    if (w == QLatin1String("SEL"))
        sql = QStringLiteral("SELECT") + statement.mid(end);
    return runSqlite(sql, out, true, parameters);
}

bool Database::execute(const QString &sql, ResultSet *out, const QVariantList &parameters)
{
    if (notOpen())
        return true;
    const QStringList statements = splitStatements(sql);
    if (statements.isEmpty())
        return fail(makeError(SyntaxError, QStringLiteral("empty request")));
    qsizetype used = 0;
    bool any = false;
    for (const QString &s : statements) {
        if (withoutLeadingComments(s).isEmpty())
            continue; // a comment after the last ';'
        any = true;
        const int n = countParameters(s);
        if (executeOne(s, out, parameters.mid(used, n)))
            return true;
        used += n;
    }
    if (!any)
        return fail(makeError(SyntaxError, QStringLiteral("empty request")));
    return false;
}

bool Database::begin()
{
    if (notOpen())
        return true;
    return sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK
        && storageFailure(QStringLiteral("starting a transaction"));
}

bool Database::commit()
{
    if (notOpen())
        return true;
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        error.clear();
        return false;
    }
    // A commit that did not happen leaves nothing behind: what the transaction wrote is rolled back.
    storageFailure(QStringLiteral("committing"));
    const TdError e = error;
    if (!sqlite3_get_autocommit(db))
        rollback();
    error = e;
    return true;
}

void Database::rollback()
{
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

QString displayText(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("?");
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        if (d == 0 && std::signbit(d))
            return QStringLiteral("-0"); // the shortest text drops the sign of a zero
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex()).toUpper();
    return value.toString();
}

} // namespace tddb
