#pragma once

#include <QString>

namespace tddb {

// Error codes as the Teradata database reports them. The stand-in uses the same numbers so that callers
// (the `fastload` stand-in, the ODBC driver stand-in) can show what the real system would show.
enum ErrorCode : int {
    NoError = 0,
    NumericOverflow = 2616,       // "Numeric overflow occurred during computation."
    InvalidDate = 2665,           // "Invalid date."
    NotEmptyForFastLoad = 2636,   // "%1 must be empty for Fast Loading."
    BeingLoaded = 2652,           // "Operation not allowed: %1 is being Loaded."
    BadCharacter = 2679,          // "The format or data contains a bad character."
    DuplicateUniquePrimeKey = 2801,
    DuplicateRow = 2802,
    NullInNotNull = 3604,         // "Cannot place a null value in a NOT NULL field."
    ColumnNotNull = 3811,         // "Column '%1' is NOT NULL.  Give the column a value."
    NoAccess = 3523,              // "The user does not have %1." (%1: "SELECT access to X")
    SyntaxError = 3706,
    TableExists = 3803,
    DatabaseMissing = 3802,       // "Database '%1' does not exist."
    ObjectMissing = 3807,
    RightTruncation = 3996,       // "Right truncation of string data."
    UserExists = 5612,
    UntranslatableCharacter = 6706, // "The string contains an untranslatable character."
    InvalidTimestamp = 6760,      // "Invalid timestamp."
    InvalidTime = 6761,           // "Invalid time."
    ColumnMissing = 5628,
    LogonFailed = 8017,           // "The UserId, Password or Account is invalid."
    // Not a Teradata code: the local SQLite file could not be opened, read or written.
    LocalStorage = 9901,
    // Not a Teradata code: another session held the file's lock for longer than the bounded wait.
    Busy = 9902,
};

// A failure with its Teradata-like code and message. `message` is the database's text without a prefix.
struct TdError
{
    int code = NoError;
    QString message;

    [[nodiscard]] bool isError() const { return code != NoError; }
    // "*** Failure 3807 Object 'X' does not exist." as the Teradata tools print it.
    [[nodiscard]] QString failureLine() const;
    void clear()
    {
        code = NoError;
        message.clear();
    }
};

// The fixed texts of the codes above; %1 is the object or detail where the text has one.
[[nodiscard]] TdError makeError(int code, const QString &detail = QString());

} // namespace tddb
