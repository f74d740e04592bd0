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
    case tddb::ColumnNotNull:
    case tddb::NullInNotNull: return "23000";
    case tddb::NumericOverflow: return "22003";
    case tddb::InvalidDate:
    case tddb::InvalidTime:
    case tddb::InvalidTimestamp: return "22007";
    case tddb::BadCharacter: return "22018";
    case tddb::RightTruncation: return "22001";
    case tddb::UntranslatableCharacter: return "22021";
    case tddb::NoAccess: return "42000";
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
    QStringList statements = tddb::splitStatements(sql);
    while (!statements.isEmpty() && tddb::withoutLeadingComments(statements.last()).isEmpty())
        statements.removeLast(); // comments after the last ';'
    if (statements.isEmpty())
        return false;
    static const QRegularExpression show(QStringLiteral("^SHOW\\s"), QRegularExpression::CaseInsensitiveOption);
    return show.match(tddb::withoutLeadingComments(statements.last())).hasMatch();
}

QString valueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex().toUpper());
    return tddb::displayText(value);
}

// A column of a table keeps its declared type's sizes (ODBC's column size and display size); a computed
// column or a SHOW/HELP answer is sized by its values.
ResultColumn describeColumn(const QString &name, const QList<QVariantList> &rows, int index, bool show,
                            const tddb::ColumnDef *declared)
{
    ResultColumn column;
    column.name = name;
    if (declared) {
        const tddb::ColumnDef &d = *declared;
        auto set = [&](SQLSMALLINT type, SQLULEN size, SQLLEN display, SQLSMALLINT digits = 0) {
            column.sqlType = type;
            column.size = size;
            column.displaySize = display;
            column.digits = digits;
        };
        switch (d.type) {
        case tddb::ColumnType::ByteInt: set(SQL_TINYINT, 3, 4); break;
        case tddb::ColumnType::SmallInt: set(SQL_SMALLINT, 5, 6); break;
        case tddb::ColumnType::Integer: set(SQL_INTEGER, 10, 11); break;
        case tddb::ColumnType::BigInt: set(SQL_BIGINT, 19, 20); break;
        case tddb::ColumnType::Float: set(SQL_DOUBLE, 15, 22); break;
        case tddb::ColumnType::Decimal: set(SQL_DECIMAL, SQLULEN(d.precision), d.precision + 2, SQLSMALLINT(d.scale)); break;
        case tddb::ColumnType::Date: set(SQL_WVARCHAR, 10, 10); break;
        case tddb::ColumnType::Time: set(SQL_WVARCHAR, SQLULEN(d.precision ? 9 + d.precision : 8), d.precision ? 9 + d.precision : 8); break;
        case tddb::ColumnType::Timestamp:
            set(SQL_WVARCHAR, SQLULEN(d.precision ? 20 + d.precision : 19), d.precision ? 20 + d.precision : 19);
            break;
        case tddb::ColumnType::Char: set(SQL_WCHAR, SQLULEN(d.length), d.length); break;
        case tddb::ColumnType::VarChar: set(SQL_WVARCHAR, SQLULEN(d.length), d.length); break;
        case tddb::ColumnType::Byte: set(SQL_BINARY, SQLULEN(d.length), 2 * SQLLEN(d.length)); break;
        case tddb::ColumnType::VarByte: set(SQL_VARBINARY, SQLULEN(d.length), 2 * SQLLEN(d.length)); break;
        }
        column.nullable = d.notNull ? SQL_NO_NULLS : SQL_NULLABLE;
        column.typeName = d.typeText().section(QLatin1Char('('), 0, 0);
        return column;
    }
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
        column.displaySize = 20;
        column.typeName = QStringLiteral("BIGINT");
    } else if (!mixed && seen == QMetaType::Double) {
        column.sqlType = SQL_DOUBLE;
        column.size = 15;
        column.displaySize = 22;
        column.typeName = QStringLiteral("FLOAT");
    } else if (!mixed && seen == QMetaType::QByteArray) {
        column.sqlType = SQL_VARBINARY;
        column.size = static_cast<SQLULEN>(std::max<qsizetype>(longest, 1));
        column.displaySize = 2 * SQLLEN(column.size);
        column.typeName = QStringLiteral("VARBYTE");
    } else {
        column.sqlType = SQL_WVARCHAR;
        column.size = static_cast<SQLULEN>(show ? longest + 1 : std::max<qsizetype>(longest, 1));
        column.displaySize = SQLLEN(column.size);
        column.typeName = QStringLiteral("VARCHAR");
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

// The value of a bound parameter as the local database takes it: null, qint64, double, QString or
// QByteArray. False for a C type the driver does not convert (state in *state).
bool parameterValue(const ParameterBinding &p, QVariant *out, const char **state)
{
    const SQLLEN n = p.indicator ? *p.indicator : SQL_NTS;
    if (n == SQL_NULL_DATA || (!p.value && n != 0)) {
        *out = QVariant();
        return true;
    }
    if (n == SQL_DATA_AT_EXEC || n <= SQL_LEN_DATA_AT_EXEC_OFFSET) {
        *state = "HYC00";
        return false;
    }
    auto number = [&](auto v) {
        std::memcpy(&v, p.value, sizeof v);
        return v;
    };
    switch (p.cType) {
    case SQL_C_CHAR: {
        const char *text = static_cast<const char *>(p.value);
        *out = QString::fromUtf8(text, n == SQL_NTS ? qsizetype(std::strlen(text)) : qsizetype(n));
        return true;
    }
    case SQL_C_WCHAR: {
        const auto *text = static_cast<const char16_t *>(p.value);
        qsizetype units = 0;
        if (n == SQL_NTS)
            while (text[units])
                ++units;
        else
            units = n / qsizetype(sizeof(char16_t));
        *out = QString::fromUtf16(text, units);
        return true;
    }
    case SQL_C_BINARY: *out = QByteArray(static_cast<const char *>(p.value), qsizetype(n == SQL_NTS ? 0 : n)); return true;
    case SQL_C_SBIGINT: *out = qint64(number(SQLBIGINT())); return true;
    case SQL_C_UBIGINT: {
        const SQLUBIGINT u = number(SQLUBIGINT());
        if (u > SQLUBIGINT(std::numeric_limits<qint64>::max())) {
            *out = QString::number(u); // exact as a number text
            return true;
        }
        *out = qint64(u);
        return true;
    }
    case SQL_C_LONG:
    case SQL_C_SLONG: *out = qint64(number(SQLINTEGER())); return true;
    case SQL_C_ULONG: *out = qint64(number(SQLUINTEGER())); return true;
    case SQL_C_SHORT:
    case SQL_C_SSHORT: *out = qint64(number(SQLSMALLINT())); return true;
    case SQL_C_USHORT: *out = qint64(number(SQLUSMALLINT())); return true;
    case SQL_C_TINYINT:
    case SQL_C_STINYINT: *out = qint64(number(SQLSCHAR())); return true;
    case SQL_C_UTINYINT:
    case SQL_C_BIT: *out = qint64(number(SQLCHAR())); return true;
    case SQL_C_DOUBLE: *out = number(SQLDOUBLE()); return true;
    case SQL_C_FLOAT: *out = double(number(SQLREAL())); return true;
    case SQL_C_TYPE_DATE: {
        const SQL_DATE_STRUCT d = number(SQL_DATE_STRUCT());
        *out = QStringLiteral("%1-%2-%3").arg(d.year, 4, 10, QLatin1Char('0')).arg(d.month, 2, 10, QLatin1Char('0'))
                   .arg(d.day, 2, 10, QLatin1Char('0'));
        return true;
    }
    case SQL_C_TYPE_TIME: {
        const SQL_TIME_STRUCT t = number(SQL_TIME_STRUCT());
        *out = QStringLiteral("%1:%2:%3").arg(t.hour, 2, 10, QLatin1Char('0')).arg(t.minute, 2, 10, QLatin1Char('0'))
                   .arg(t.second, 2, 10, QLatin1Char('0'));
        return true;
    }
    case SQL_C_TYPE_TIMESTAMP: {
        const SQL_TIMESTAMP_STRUCT t = number(SQL_TIMESTAMP_STRUCT());
        QString text = QStringLiteral("%1-%2-%3 %4:%5:%6")
                           .arg(t.year, 4, 10, QLatin1Char('0')).arg(t.month, 2, 10, QLatin1Char('0'))
                           .arg(t.day, 2, 10, QLatin1Char('0')).arg(t.hour, 2, 10, QLatin1Char('0'))
                           .arg(t.minute, 2, 10, QLatin1Char('0')).arg(t.second, 2, 10, QLatin1Char('0'));
        if (t.fraction)
            text += QStringLiteral(".%1").arg(t.fraction / 1000, 6, 10, QLatin1Char('0')); // nanoseconds to micro
        *out = text;
        return true;
    }
    default: *state = "HY003"; return false;
    }
}

SQLRETURN Statement::bindParameter(SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType, SQLSMALLINT sqlType,
                                   SQLPOINTER value, SQLLEN capacity, SQLLEN *indicator)
{
    if (number == 0)
        return failDriver("07009", "Invalid descriptor index");
    if (ioType != SQL_PARAM_INPUT)
        return failDriver("HYC00", "Optional feature not implemented");
    if (cType == SQL_C_DEFAULT) {
        switch (sqlType) {
        case SQL_TINYINT: cType = SQL_C_STINYINT; break;
        case SQL_SMALLINT: cType = SQL_C_SSHORT; break;
        case SQL_INTEGER: cType = SQL_C_SLONG; break;
        case SQL_BIGINT: cType = SQL_C_SBIGINT; break;
        case SQL_FLOAT:
        case SQL_DOUBLE: cType = SQL_C_DOUBLE; break;
        case SQL_REAL: cType = SQL_C_FLOAT; break;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY: cType = SQL_C_BINARY; break;
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR: cType = SQL_C_WCHAR; break;
        default: cType = SQL_C_CHAR; break;
        }
    }
    parameters.insert(number, {cType, sqlType, value, capacity, indicator});
    return SQL_SUCCESS;
}

void Statement::setResult(const QStringList &names, QList<QVariantList> values)
{
    closeCursor();
    rowCount = values.size();
    for (int i = 0; i < names.size(); ++i)
        columns.append(describeColumn(names.at(i), values, i, false, nullptr));
    rows = std::move(values);
}

SQLRETURN Statement::execDirect(const QString &sql)
{
    closeCursor();
    rowCount = -1;
    if (!connection->connected())
        return failDriver("08003", "Connection not open");
    QVariantList values;
    const int marks = tddb::countParameters(sql);
    for (int i = 1; i <= marks; ++i) {
        if (!parameters.contains(SQLUSMALLINT(i)))
            return failDriver("07002", "COUNT field incorrect");
        QVariant v;
        const char *state = "HY000";
        if (!parameterValue(parameters.value(SQLUSMALLINT(i)), &v, &state))
            return failDriver(state, "The C type of a parameter is not supported");
        values << v;
    }
    tddb::ResultSet result;
    if (connection->database->execute(sql, &result, values))
        return failDatabase(connection->database->lastError());
    rowCount = static_cast<SQLLEN>(result.activityCount);
    if (result.columnNames.isEmpty())
        return SQL_SUCCESS;
    const bool show = isShowRequest(sql);
    for (int i = 0; i < result.columnNames.size(); ++i) {
        const bool typed = !show && result.typeKnown.value(i);
        columns.append(describeColumn(result.columnNames.at(i), result.rows, i, show,
                                      typed ? &result.columnTypes.at(i) : nullptr));
    }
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
        case SQL_TINYINT: cType = SQL_C_STINYINT; break;
        case SQL_SMALLINT: cType = SQL_C_SSHORT; break;
        case SQL_INTEGER: cType = SQL_C_SLONG; break;
        case SQL_BIGINT: cType = SQL_C_SBIGINT; break;
        case SQL_DOUBLE: cType = SQL_C_DOUBLE; break;
        case SQL_BINARY:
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
        // Pieces: what is left of the value after earlier calls of SQLGetData on the same column. A cut
        // piece fills the buffer up to its terminating null, as ODBC defines (clients such as pyodbc
        // take the whole buffer as the piece), so each piece ends after a whole code unit (UTF-16) or
        // byte (UTF-8), a surrogate pair or UTF-8 sequence may continue in the next piece, and every
        // call with room for one unit makes progress.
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
            const qsizetype room = capacity / SQLLEN(sizeof(SQLWCHAR)) - 1; // units before the null
            full = rest.size() * SQLLEN(sizeof(SQLWCHAR));
            taken = std::min<qsizetype>(rest.size(), std::max<qsizetype>(room, 0));
            cut = taken < rest.size();
            if (target && room >= 0) {
                auto *units = static_cast<SQLWCHAR *>(target);
                std::memcpy(units, rest.utf16(), size_t(taken) * sizeof(SQLWCHAR));
                units[taken] = 0;
            }
        } else {
            const QByteArray rest = valueText(value).toUtf8().mid(dataOffset);
            const qsizetype room = capacity - 1;
            full = rest.size();
            taken = std::min<qsizetype>(rest.size(), std::max<qsizetype>(room, 0));
            cut = taken < rest.size();
            if (target && room >= 0) {
                std::memcpy(target, rest.constData(), size_t(taken));
                static_cast<char *>(target)[taken] = 0;
            }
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
    case SQL_C_USHORT:
        dataOffset = -1;
        return writeInteger<SQLUSMALLINT>(this, value, target, indicator);
    case SQL_C_ULONG:
        dataOffset = -1;
        return writeInteger<SQLUINTEGER>(this, value, target, indicator);
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
        dataOffset = -1;
        return writeInteger<SQLSCHAR>(this, value, target, indicator);
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
        dataOffset = -1;
        return writeInteger<SQLCHAR>(this, value, target, indicator);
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
