#include "driverhandles.h"
#include "drivertext.h"

#include <QRegularExpression>
#include <cstring>
#include <limits>

namespace tdodbc {

namespace {

// Database messages carry the prefix the real system's driver puts before the database's own text.
QString databaseMessage(const QString &text)
{
    return QStringLiteral("[Teradata Database] ") + text;
}

const char *stateForCode(int code)
{
    switch (code) {
    case tddb::LogonFailed: return "28000";
    case tddb::ObjectMissing: return "42S02";
    case tddb::SyntaxError: return "42000";
    case tddb::TableExists: return "42S01";
    case tddb::ColumnMissing: return "42S22";
    case tddb::DuplicateUniquePrimeKey:
    case tddb::DuplicateRow:
    case tddb::NullInNotNull: return "23000";
    case tddb::NumericOverflow: return "22003";
    case tddb::InvalidDate: return "22007";
    case tddb::BadCharacter: return "22018";
    case tddb::RightTruncation: return "22001";
    default: return "HY000";
    }
}

// "native:length,native:length,...": one warning record per item, its message `length` characters long.
bool connectWarnings(const QString &items, QList<Diagnostic> *out)
{
    for (const QString &item : items.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(u':');
        bool okNative = false, okLength = false;
        const int native = parts.value(0).toInt(&okNative);
        const int length = parts.value(1).toInt(&okLength);
        if (parts.size() != 2 || !okNative || !okLength || length < 0 || length > 100000)
            return false;
        QString message = QStringLiteral("Notice %1 of the logon.").arg(out->size() + 1);
        message = message.leftJustified(length, u'.', true);
        out->append({QStringLiteral("01000"), native, message});
    }
    return true;
}

// SHOW answers one text column whose size is the statement's length plus one: the retrieve tool sizes
// its buffer by it and drops the last character.
bool isShowRequest(const QString &sql)
{
    const QStringList statements = tddb::splitStatements(sql);
    if (statements.isEmpty())
        return false;
    static const QRegularExpression show(QStringLiteral("^SHOW\\s"), QRegularExpression::CaseInsensitiveOption);
    return show.match(statements.last()).hasMatch();
}

QString valueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex().toUpper());
    return tddb::displayText(value);
}

ResultColumn describeColumn(const QString &name, const QList<QVariantList> &rows, int index, bool show)
{
    ResultColumn column;
    column.name = name;
    qsizetype longest = 0;
    int seen = QMetaType::UnknownType;
    bool mixed = false;
    for (const QVariantList &row : rows) {
        const QVariant &v = row.value(index);
        if (v.isNull())
            continue;
        const int type = v.typeId();
        if (seen != QMetaType::UnknownType && seen != type)
            mixed = true;
        seen = type;
        longest = std::max<qsizetype>(longest, type == QMetaType::QByteArray ? v.toByteArray().size()
                                                                             : valueText(v).size());
    }
    if (!mixed && (seen == QMetaType::LongLong || seen == QMetaType::Int)) {
        column.sqlType = SQL_BIGINT;
        column.size = 19;
    } else if (!mixed && seen == QMetaType::Double) {
        column.sqlType = SQL_DOUBLE;
        column.size = 15;
    } else if (!mixed && seen == QMetaType::QByteArray) {
        column.sqlType = SQL_VARBINARY;
        column.size = static_cast<SQLULEN>(std::max<qsizetype>(longest, 1));
    } else {
        column.sqlType = SQL_WVARCHAR;
        column.size = static_cast<SQLULEN>(show ? longest + 1 : std::max<qsizetype>(longest, 1));
    }
    return column;
}

template <typename T>
SQLRETURN writeInteger(Statement *stmt, const QVariant &value, SQLPOINTER target, SQLLEN *indicator)
{
    constexpr auto lowest = std::numeric_limits<T>::min();
    constexpr auto highest = std::numeric_limits<T>::max();
    qlonglong n = 0;
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // -lowest is 2 to the power of the type's width minus one, exactly representable as a double.
        if (!(d >= double(lowest) && d < -double(lowest)))
            return stmt->failDriver("22003", "Numeric value out of range");
        n = static_cast<qlonglong>(d);
    } else {
        bool ok = false;
        n = value.toLongLong(&ok);
        if (!ok)
            return stmt->failDriver("22018", "Invalid character value for the conversion");
    }
    if (n < lowest || n > highest)
        return stmt->failDriver("22003", "Numeric value out of range");
    const T v = static_cast<T>(n);
    std::memcpy(target, &v, sizeof v);
    if (indicator)
        *indicator = sizeof v;
    return SQL_SUCCESS;
}

} // namespace

Handle *Handle::checked(SQLHANDLE handle, SQLSMALLINT kind)
{
    auto *h = static_cast<Handle *>(handle);
    if (!h || h->magic != liveMagic || h->kind != kind)
        return nullptr;
    return h;
}

SQLRETURN Handle::fail(const char *state, SQLINTEGER native, const QString &message)
{
    diagnostics.append({QString::fromLatin1(state), native, message});
    return SQL_ERROR;
}

void Handle::warn(const char *state, SQLINTEGER native, const QString &message)
{
    diagnostics.append({QString::fromLatin1(state), native, message});
}

QString driverMessage(const char *text)
{
    return QStringLiteral("[Teradata][ODBC stand-in] ") + QString::fromLatin1(text);
}

SQLRETURN Handle::failDriver(const char *state, const char *text)
{
    return fail(state, 0, driverMessage(text));
}

SQLRETURN Handle::warnDriver(const char *state, const char *text)
{
    warn(state, 0, driverMessage(text));
    return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN Handle::failDatabase(const tddb::TdError &error)
{
    return fail(stateForCode(error.code), error.code, databaseMessage(error.message));
}

Connection::~Connection()
{
    disconnect();
}

SQLRETURN Connection::connect(const ConnectRequest &request)
{
    if (connected())
        return failDriver("08002", "Connection name in use");
    QList<Diagnostic> warnings;
    if (!connectWarnings(request.connectInfo, &warnings))
        return failDriver("HY000", "TESTCONNECTINFO must read native:length,...");

    auto db = std::make_unique<tddb::Database>();
    if (!request.databaseFile.isEmpty()) {
        if (db->open(request.databaseFile))
            return fail("08001", db->lastError().code, databaseMessage(db->lastError().message));
    } else if (!request.dbcName.isEmpty()) {
        if (db->openTdpid(request.dbcName))
            return fail("08001", db->lastError().code, databaseMessage(db->lastError().message));
    } else {
        return fail("08001", tddb::LocalStorage,
                    driverMessage("No DBCNAME or DATABASEFILE given for the connection."));
    }
    if (db->checkLogon(request.user, request.password))
        return failDatabase(db->lastError());

    database = std::move(db);
    dataSource = request.dataSource;
    user = request.user;
    failStatements = request.failStatements;
    if (warnings.isEmpty())
        return SQL_SUCCESS;
    diagnostics += warnings;
    return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN Connection::disconnect()
{
    qDeleteAll(statements);
    statements.clear();
    database.reset();
    return SQL_SUCCESS;
}

SQLRETURN Statement::execDirect(const QString &sql)
{
    closeCursor();
    rowCount = -1;
    if (!connection->connected())
        return failDriver("08003", "Connection not open");
    tddb::ResultSet result;
    if (connection->database->execute(sql, &result))
        return failDatabase(connection->database->lastError());
    rowCount = static_cast<SQLLEN>(result.activityCount);
    if (result.columnNames.isEmpty())
        return SQL_SUCCESS;
    const bool show = isShowRequest(sql);
    for (int i = 0; i < result.columnNames.size(); ++i)
        columns.append(describeColumn(result.columnNames.at(i), result.rows, i, show));
    rows = std::move(result.rows);
    return SQL_SUCCESS;
}

void Statement::closeCursor()
{
    columns.clear();
    rows.clear();
    currentRow = -1;
    dataColumn = 0;
    dataOffset = 0;
}

SQLRETURN Statement::bindColumn(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN capacity,
                                SQLLEN *indicator)
{
    if (column == 0)
        return failDriver("07009", "Invalid descriptor index");
    if (capacity < 0)
        return failDriver("HY090", "Invalid string or buffer length");
    if (!target) {
        bindings.remove(column);
        return SQL_SUCCESS;
    }
    bindings.insert(column, {cType, target, capacity, indicator});
    return SQL_SUCCESS;
}

SQLRETURN Statement::fetch()
{
    if (!cursorOpen())
        return failDriver("24000", "Invalid cursor state");
    if (currentRow + 1 >= rows.size()) {
        currentRow = rows.size();
        return SQL_NO_DATA;
    }
    ++currentRow;
    dataColumn = 0;
    dataOffset = 0;
    SQLRETURN overall = SQL_SUCCESS;
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it) {
        if (it.key() > columns.size())
            return failDriver("07009", "Invalid descriptor index");
        const SQLRETURN ret = getData(it.key(), it->cType, it->target, it->capacity, it->indicator);
        dataColumn = 0;
        dataOffset = 0;
        if (ret == SQL_ERROR)
            return SQL_ERROR;
        if (ret == SQL_SUCCESS_WITH_INFO)
            overall = SQL_SUCCESS_WITH_INFO;
    }
    return overall;
}

SQLRETURN Statement::getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN capacity,
                             SQLLEN *indicator)
{
    if (!cursorOpen() || !onRow())
        return failDriver("24000", "Invalid cursor state");
    if (column == 0 || column > columns.size())
        return failDriver("07009", "Invalid descriptor index");
    const QVariant &value = rows.at(currentRow).value(column - 1);
    const ResultColumn &described = columns.at(column - 1);
    if (column != dataColumn) {
        dataColumn = column;
        dataOffset = 0;
    } else if (dataOffset < 0) {
        return SQL_NO_DATA;    // everything of this column was returned by earlier calls
    }
    if (value.isNull()) {
        if (!indicator)
            return failDriver("22002", "Indicator variable required but not supplied");
        *indicator = SQL_NULL_DATA;
        dataOffset = -1;
        return SQL_SUCCESS;
    }
    if (cType == SQL_C_DEFAULT) {
        switch (described.sqlType) {
        case SQL_BIGINT: cType = SQL_C_SBIGINT; break;
        case SQL_DOUBLE: cType = SQL_C_DOUBLE; break;
        case SQL_VARBINARY: cType = SQL_C_BINARY; break;
        default: cType = SQL_C_WCHAR; break;
        }
    }
    if (!target && cType != SQL_C_WCHAR && cType != SQL_C_CHAR && cType != SQL_C_BINARY)
        return failDriver("HY009", "Invalid use of null pointer");

    switch (cType) {
    case SQL_C_WCHAR:
    case SQL_C_CHAR:
    case SQL_C_BINARY: {
        // Pieces: what is left of the value after earlier calls of SQLGetData on the same column.
        SQLLEN full = 0;
        bool cut = false;
        qsizetype taken = 0;
        if (cType == SQL_C_BINARY) {
            const QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                             : valueText(value).toUtf8();
            const QByteArray rest = bytes.mid(dataOffset);
            full = rest.size();
            taken = std::min<qsizetype>(rest.size(), target ? capacity : 0);
            if (target)
                std::memcpy(target, rest.constData(), static_cast<size_t>(taken));
            cut = taken < rest.size();
        } else if (cType == SQL_C_WCHAR) {
            const QString rest = valueText(value).mid(dataOffset);
            auto *units = static_cast<SQLWCHAR *>(target);
            cut = toWide(rest, units, capacity / SQLLEN(sizeof(SQLWCHAR)), &full);
            taken = full;
            if (cut) {
                taken = 0;
                while (capacity >= SQLLEN(sizeof(SQLWCHAR)) && units[taken] != 0)
                    ++taken;
            }
            full *= sizeof(SQLWCHAR);
        } else {
            const QByteArray rest = valueText(value).toUtf8().mid(dataOffset);
            const QString restText = QString::fromUtf8(rest);
            cut = toNarrow(restText, static_cast<SQLCHAR *>(target), capacity, &full);
            taken = full;
            if (cut)
                taken = capacity > 0 ? static_cast<qsizetype>(std::strlen(static_cast<const char *>(target))) : 0;
        }
        if (indicator)
            *indicator = full;
        if (!target)
            return SQL_SUCCESS;
        if (cut) {
            dataOffset += taken;
            warnDriver("01004", "String data, right truncated");
            return SQL_SUCCESS_WITH_INFO;
        }
        dataOffset = -1;
        return SQL_SUCCESS;
    }
    case SQL_C_SBIGINT:
        dataOffset = -1;
        return writeInteger<qint64>(this, value, target, indicator);
    case SQL_C_LONG:
    case SQL_C_SLONG:
        dataOffset = -1;
        return writeInteger<SQLINTEGER>(this, value, target, indicator);
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
        dataOffset = -1;
        return writeInteger<SQLSMALLINT>(this, value, target, indicator);
    case SQL_C_DOUBLE:
    case SQL_C_FLOAT: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return failDriver("22018", "Invalid character value for the conversion");
        dataOffset = -1;
        if (cType == SQL_C_FLOAT) {
            const float f = static_cast<float>(d);
            std::memcpy(target, &f, sizeof f);
            if (indicator)
                *indicator = sizeof f;
        } else {
            std::memcpy(target, &d, sizeof d);
            if (indicator)
                *indicator = sizeof d;
        }
        return SQL_SUCCESS;
    }
    default:
        return failDriver("HY003", "Program type out of range");
    }
}

} // namespace tdodbc
