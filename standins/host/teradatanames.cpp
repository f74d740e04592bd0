#include "teradatanames.h"

#include "loadmessages.h"

#include <algorithm>
#include <iterator>

namespace {

// Teradata's reserved words, upper case and sorted. The writer refuses a column of any of these names,
// quoted or not, so the only way past one is another name.
constexpr std::string_view kReservedWords[] = {
    "ABORT", "ABORTSESSION", "ABS", "ACCESS_LOCK", "ACCOUNT", "ACOS", "ACOSH", "ADD", "ADD_MONTHS", "ADMIN",
    "AFTER", "AGGREGATE", "ALIAS", "ALL", "ALTER", "AMP", "AND", "ANSIDATE", "ANY", "AS", "ASC", "ASIN",
    "ASINH", "AT", "ATAN", "ATAN2", "ATANH", "ATOMIC", "AUTHORIZATION", "AVE", "AVERAGE", "AVG", "BEFORE",
    "BEGIN", "BETWEEN", "BLOB", "BOTH", "BT", "BUT", "BY", "BYTE", "BYTEINT", "BYTES", "CALL", "CASE",
    "CASESPECIFIC", "CASE_N", "CAST", "CD", "CHAR", "CHAR2HEXINT", "CHARACTER", "CHARACTERS",
    "CHARACTER_LENGTH", "CHARS", "CHAR_LENGTH", "CHECK", "CHECKPOINT", "CLASS", "CLOSE", "CLUSTER", "CM",
    "COALESCE", "COLLATION", "COLLECT", "COLUMN", "COMMENT", "COMMIT", "COMPRESS", "CONSTRAINT", "CONTINUE",
    "CONVERT_TABLE_HEADER", "CORR", "COS", "COSH", "COUNT", "COVAR_POP", "COVAR_SAMP", "CREATE", "CROSS",
    "CS", "CSUM", "CT", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURSOR", "CV",
    "CYCLE", "DATABASE", "DATABLOCKSIZE", "DATE", "DATEFORM", "DAY", "DEC", "DECIMAL", "DECLARE", "DEFAULT",
    "DEGREES", "DEL", "DELETE", "DESC", "DESCRIPTOR", "DETERMINISTIC", "DIAGNOSTIC", "DISABLED", "DISTINCT",
    "DO", "DOUBLE", "DROP", "DUAL", "DUMP", "EACH", "ECHO", "ELSE", "ELSEIF", "ENABLED", "END", "EQ", "ERROR",
    "ERRORFILES", "ERRORTABLES", "ESCAPE", "ET", "EXCEPT", "EXEC", "EXECUTE", "EXISTS", "EXIT", "EXP",
    "EXPLAIN", "EXTERNAL", "EXTRACT", "FALLBACK", "FASTEXPORT", "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN",
    "FORMAT", "FOUND", "FREESPACE", "FROM", "FULL", "FUNCTION", "GE", "GENERATED", "GIVE", "GO", "GOTO",
    "GRANT", "GRAPHIC", "GROUP", "GT", "HANDLER", "HASH", "HASHAMP", "HASHBAKAMP", "HASHBUCKET", "HASHROW",
    "HAVING", "HELP", "HOUR", "IDENTITY", "IF", "IMMEDIATE", "IN", "INCONSISTENT", "INDEX", "INDICATOR",
    "INITIATE", "INNER", "INOUT", "INPUT", "INS", "INSERT", "INSTEAD", "INT", "INTEGER", "INTEGERDATE",
    "INTERSECT", "INTERVAL", "INTO", "IS", "ITERATE", "JOIN", "JOURNAL", "KEY", "KURTOSIS", "LANGUAGE", "LE",
    "LEADING", "LEAVE", "LEFT", "LIKE", "LIMIT", "LN", "LOADING", "LOCAL", "LOCATOR", "LOCK", "LOCKING",
    "LOG", "LOGGING", "LOGON", "LONG", "LOOP", "LOWER", "LT", "MACRO", "MAVG", "MAX", "MAXIMUM",
    "MCHARACTERS", "MDIFF", "MERGE", "MIN", "MINDEX", "MINIMUM", "MINUS", "MINUTE", "MLINREG", "MLOAD", "MOD",
    "MODE", "MODIFY", "MONITOR", "MONRESOURCE", "MONSESSION", "MONTH", "MSUBSTR", "MSUM", "MULTISET", "NAMED",
    "NATURAL", "NE", "NEW", "NEW_TABLE", "NEXT", "NO", "NONE", "NOT", "NOWAIT", "NULL", "NULLIF",
    "NULLIFZERO", "NUMERIC", "OBJECTS", "OCTET_LENGTH", "OF", "OFF", "OLD", "OLD_TABLE", "ON", "ONLY", "OPEN",
    "OPTION", "OR", "ORDER", "OUT", "OUTER", "OVER", "OVERLAPS", "OVERRIDE", "PARAMETER", "PASSWORD",
    "PERCENT", "PERCENT_RANK", "PERM", "PERMANENT", "POSITION", "PRECISION", "PREPARE", "PRESERVE", "PRIMARY",
    "PRIVATE", "PRIVILEGES", "PROCEDURE", "PROFILE", "PROPORTIONAL", "PROTECTION", "PUBLIC", "QUALIFIED",
    "QUALIFY", "QUANTILE", "RADIANS", "RANDOM", "RANGE_N", "RANK", "REAL", "REFERENCES", "REFERENCING",
    "REGR_AVGX", "REGR_AVGY", "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE", "REGR_SXX", "REGR_SXY",
    "REGR_SYY", "RELEASE", "RENAME", "REPEAT", "REPLACE", "REPLICATION", "REPOVERRIDE", "REQUEST", "RESTART",
    "RESTORE", "RESUME", "RET", "RETRIEVE", "RETURNS", "REVALIDATE", "REVOKE", "RIGHT", "RIGHTS", "ROLE",
    "ROLLBACK", "ROLLFORWARD", "ROW", "ROWID", "ROWS", "ROW_NUMBER", "SAMPLE", "SAMPLEID", "SCROLL", "SECOND",
    "SEL", "SELECT", "SESSION", "SET", "SETRESRATE", "SETSESSRATE", "SHOW", "SIMPLE", "SIN", "SINH", "SKEW",
    "SMALLINT", "SOME", "SOUNDEX", "SPECIFIC", "SPOOL", "SQL", "SQLEXCEPTION", "SQLTEXT", "SQLWARNING",
    "SQRT", "SS", "START", "STARTUP", "STATEMENT", "STATISTICS", "STDDEV_POP", "STDDEV_SAMP", "STEPINFO",
    "STRING_CS", "SUBSCRIBER", "SUBSTR", "SUBSTRING", "SUM", "SUMMARY", "SUSPEND", "TABLE", "TAN", "TANH",
    "TBL_CS", "TEMPORARY", "TERMINATE", "THEN", "THRESHOLD", "TIME", "TIMESTAMP", "TIMEZONE_HOUR",
    "TIMEZONE_MINUTE", "TITLE", "TO", "TRACE", "TRAILING", "TRANSACTION", "TRANSLATE", "TRANSLATE_CHK",
    "TRIGGER", "TRIM", "TYPE", "UC", "UNDEFINED", "UNDO", "UNION", "UNIQUE", "UNTIL", "UPD", "UPDATE",
    "UPPER", "UPPERCASE", "USER", "USING", "VALUE", "VALUES", "VARBYTE", "VARCHAR", "VARGRAPHIC", "VARYING",
    "VAR_POP", "VAR_SAMP", "VIEW", "VOLATILE", "WAIT", "WHEN", "WHERE", "WHILE", "WIDTH_BUCKET", "WITH",
    "WITHOUT", "WORK", "YEAR", "ZEROIFNULL", "ZONE",
};
static_assert(std::is_sorted(std::begin(kReservedWords), std::end(kReservedWords)));

bool isPlainCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

// The characters the writer takes for "starts with a number": the code units 0 to 12, space, comma,
// full stop and the digits.
bool isNumberCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 12 || u == ' ' || u == ',' || u == '.' || (u >= '0' && u <= '9');
}

} // namespace

std::span<const std::string_view> teradataReservedWords()
{
    return kReservedWords;
}

bool isTeradataReservedWord(const QString &name)
{
    if (name.size() > 40)
        return false;
    for (const QChar c : name)
        if (c.unicode() >= 128)
            return false;
    const QByteArray upper = name.toUpper().toLatin1();
    return std::binary_search(std::begin(kReservedWords), std::end(kReservedWords),
                              std::string_view(upper.constData(), size_t(upper.size())));
}

TeradataNameCheck checkTeradataName(const QString &name, int maxLength)
{
    TeradataNameCheck check;
    if (name.isEmpty()) {
        check.problem = TeradataNameCheck::Empty;
        return check;
    }
    if (name.size() > maxLength)
        check.problem = TeradataNameCheck::TooLong;
    else if (isNumberCharacter(name[0]))
        check.problem = TeradataNameCheck::StartsWithNumber;
    else if (isTeradataReservedWord(name))
        check.problem = TeradataNameCheck::Reserved;
    else {
        for (qsizetype k = 0; k < name.size(); ++k) {
            if (!isPlainCharacter(name[k])) {
                check.problem = TeradataNameCheck::SpecialCharacter;
                check.character = name.mid(k, name[k].isHighSurrogate() ? 2 : 1);
                // Quoted, Teradata takes any character but the double quote and control characters.
                check.quotable = !name.contains(QLatin1Char('"'));
                for (const QChar c : name)
                    if (c.unicode() < 32 || c.unicode() == 127)
                        check.quotable = false;
                break;
            }
        }
    }
    if (check.problem != TeradataNameCheck::Valid)
        check.suggestion = suggestTeradataName(name, maxLength);
    return check;
}

QString suggestTeradataName(const QString &name, int maxLength)
{
    QString out;
    bool lastUnderscore = false;
    for (const QChar c : name) {
        if (isPlainCharacter(c)) {
            out += c;
            lastUnderscore = c == QLatin1Char('_');
        } else if (!lastUnderscore && !out.isEmpty()) {
            out += QLatin1Char('_');
            lastUnderscore = true;
        }
    }
    while (out.endsWith(QLatin1Char('_')) && out.size() > 1 && !name.endsWith(QLatin1Char('_')))
        out.chop(1);
    if (out.isEmpty() || out == QLatin1String("_"))
        out = QStringLiteral("column");
    if (out[0].isDigit())
        out.prepend(QStringLiteral("c_"));
    out.truncate(maxLength);
    if (isTeradataReservedWord(out))
        out = out.left(maxLength - 1) + QLatin1Char('_');
    return out;
}

QString quotedTeradataName(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}
