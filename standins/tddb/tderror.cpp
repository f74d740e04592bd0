#include "tderror.h"

namespace tddb {

QString TdError::failureLine() const
{
    return QStringLiteral("*** Failure %1 %2").arg(code).arg(message);
}

TdError makeError(int code, const QString &detail)
{
    TdError e;
    e.code = code;
    switch (code) {
    case NumericOverflow: e.message = QStringLiteral("Numeric overflow occurred during computation."); break;
    case InvalidDate: e.message = QStringLiteral("Invalid date."); break;
    case NotEmptyForFastLoad: e.message = QStringLiteral("%1 must be empty for Fast Loading.").arg(detail); break;
    case BeingLoaded: e.message = QStringLiteral("Operation not allowed: %1 is being Loaded.").arg(detail); break;
    case BadCharacter: e.message = QStringLiteral("The format or data contains a bad character."); break;
    case DuplicateUniquePrimeKey: e.message = QStringLiteral("Duplicate unique prime key error in %1.").arg(detail); break;
    case DuplicateRow: e.message = QStringLiteral("Duplicate row error in %1.").arg(detail); break;
    case NullInNotNull: e.message = QStringLiteral("Cannot place a null value in a NOT NULL field."); break;
    case ColumnNotNull: e.message = QStringLiteral("Column '%1' is NOT NULL.  Give the column a value.").arg(detail); break;
    case UntranslatableCharacter: e.message = QStringLiteral("The string contains an untranslatable character."); break;
    case InvalidTimestamp: e.message = QStringLiteral("Invalid timestamp."); break;
    case InvalidTime: e.message = QStringLiteral("Invalid time."); break;
    case NoAccess: e.message = QStringLiteral("The user does not have %1.").arg(detail); break;
    case SyntaxError: e.message = QStringLiteral("Syntax error: %1.").arg(detail); break;
    case DatabaseMissing: e.message = QStringLiteral("Database '%1' does not exist.").arg(detail); break;
    case TableExists: e.message = QStringLiteral("Table '%1' already exists.").arg(detail); break;
    case ObjectMissing: e.message = QStringLiteral("Object '%1' does not exist.").arg(detail); break;
    case RightTruncation: e.message = QStringLiteral("Right truncation of string data."); break;
    case UserExists: e.message = QStringLiteral("User '%1' already exists.").arg(detail); break;
    case ColumnMissing: e.message = QStringLiteral("Column %1 not found.").arg(detail); break;
    case LogonFailed: e.message = QStringLiteral("The UserId, Password or Account is invalid."); break;
    case LocalStorage: e.message = QStringLiteral("Local database error: %1").arg(detail); break;
    case Busy: e.message = QStringLiteral("Local database busy: %1").arg(detail); break;
    default: e.message = detail; break;
    }
    return e;
}

} // namespace tddb
