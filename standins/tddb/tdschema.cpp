#include "tdschema.h"

#include <QRegularExpression>

namespace tddb {

namespace {

// The position after the blanks and comments (-- to the end of the line, /* ... */) at `i`.
int afterBlanks(const QString &s, int i)
{
    for (;;) {
        while (i < s.size() && s.at(i).isSpace())
            ++i;
        if (s.mid(i, 2) == QLatin1String("--")) {
            while (i < s.size() && s.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (s.mid(i, 2) == QLatin1String("/*")) {
            const int e = s.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? int(s.size()) : e + 2;
        } else {
            return i;
        }
    }
}

struct Token
{
    enum Kind { End, Word, Quoted, Number, String, Punct } kind = End;
    QString text;
    int pos = 0;
};

// A small tokenizer for Teradata DDL: words, "quoted names", numbers, 'strings' and punctuation.
// Comments (-- to end of line, /* ... */) are skipped.
class Lexer
{
public:
    explicit Lexer(const QString &text) : s(text) { advance(); }

    const Token &peek() const { return cur; }
    Token take()
    {
        Token t = cur;
        advance();
        return t;
    }
    bool isWord(const char *w) const
    {
        return cur.kind == Token::Word && cur.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool isPunct(QChar c) const { return cur.kind == Token::Punct && cur.text == c; }
    bool takeWord(const char *w)
    {
        if (!isWord(w))
            return false;
        advance();
        return true;
    }
    bool takePunct(QChar c)
    {
        if (!isPunct(c))
            return false;
        advance();
        return true;
    }
    bool failed() const { return bad; }
    QString near() const
    {
        return cur.kind == Token::End ? QStringLiteral("end of request") : QStringLiteral("'%1'").arg(cur.text);
    }

private:
    void skipBlanks() { i = afterBlanks(s, i); }
    void advance()
    {
        skipBlanks();
        cur = Token();
        cur.pos = i;
        if (i >= s.size())
            return;
        const QChar c = s.at(i);
        if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#')) {
            const int b = i;
            while (i < s.size() && (s.at(i).isLetterOrNumber() || s.at(i) == QLatin1Char('_')
                                    || s.at(i) == QLatin1Char('$') || s.at(i) == QLatin1Char('#')))
                ++i;
            cur.kind = Token::Word;
            cur.text = s.mid(b, i - b);
        } else if (c.isDigit()) {
            const int b = i;
            while (i < s.size() && s.at(i).isDigit())
                ++i;
            cur.kind = Token::Number;
            cur.text = s.mid(b, i - b);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString v;
            ++i;
            for (;;) {
                if (i >= s.size()) {
                    bad = true;
                    break;
                }
                if (s.at(i) == c) {
                    if (i + 1 < s.size() && s.at(i + 1) == c) {
                        v += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                v += s.at(i++);
            }
            cur.kind = c == QLatin1Char('"') ? Token::Quoted : Token::String;
            cur.text = v;
        } else {
            cur.kind = Token::Punct;
            cur.text = c;
            ++i;
        }
    }

    QString s;
    int i = 0;
    Token cur;
    bool bad = false;
};

bool isName(const Token &t)
{
    return t.kind == Token::Word || t.kind == Token::Quoted;
}

// name or db.name
bool readName(Lexer &lx, QString *name)
{
    if (!isName(lx.peek()))
        return false;
    *name = lx.take().text;
    while (lx.isPunct(QLatin1Char('.'))) {
        lx.take();
        if (!isName(lx.peek()))
            return false;
        *name += QLatin1Char('.') + lx.take().text;
    }
    return true;
}

bool readInt(Lexer &lx, int *v)
{
    if (lx.peek().kind != Token::Number)
        return false;
    bool ok = false;
    *v = lx.take().text.toInt(&ok);
    return ok;
}

// "(n)" after CHAR, VARCHAR, VARBYTE.
bool readLength(Lexer &lx, int *len, bool required)
{
    if (!lx.takePunct(QLatin1Char('('))) {
        if (required)
            return false;
        *len = 1;
        return true;
    }
    if (!readInt(lx, len) || *len < 1)
        return false;
    // CHARACTER(n CHARACTERS) / (n BYTES) is accepted as n.
    if (!lx.takeWord("CHARACTERS"))
        lx.takeWord("BYTES");
    return lx.takePunct(QLatin1Char(')'));
}

bool readType(Lexer &lx, ColumnDef *c)
{
    if (lx.takeWord("CHAR") || lx.takeWord("CHARACTER")) {
        if (lx.takeWord("VARYING")) {
            c->type = ColumnType::VarChar;
            return readLength(lx, &c->length, true);
        }
        c->type = ColumnType::Char;
        return readLength(lx, &c->length, false);
    }
    if (lx.takeWord("VARCHAR")) {
        c->type = ColumnType::VarChar;
        return readLength(lx, &c->length, true);
    }
    if (lx.takeWord("VARBYTE")) {
        c->type = ColumnType::VarByte;
        return readLength(lx, &c->length, true);
    }
    if (lx.takeWord("BYTEINT")) {
        c->type = ColumnType::ByteInt;
        return true;
    }
    if (lx.takeWord("SMALLINT")) {
        c->type = ColumnType::SmallInt;
        return true;
    }
    if (lx.takeWord("INTEGER") || lx.takeWord("INT")) {
        c->type = ColumnType::Integer;
        return true;
    }
    if (lx.takeWord("BIGINT")) {
        c->type = ColumnType::BigInt;
        return true;
    }
    if (lx.takeWord("FLOAT") || lx.takeWord("REAL")) {
        c->type = ColumnType::Float;
        return true;
    }
    if (lx.takeWord("DOUBLE")) {
        c->type = ColumnType::Float;
        return lx.takeWord("PRECISION");
    }
    if (lx.takeWord("DECIMAL") || lx.takeWord("DEC") || lx.takeWord("NUMERIC")) {
        c->type = ColumnType::Decimal;
        c->precision = 5;
        c->scale = 0;
        if (lx.takePunct(QLatin1Char('('))) {
            if (!readInt(lx, &c->precision) || c->precision < 1 || c->precision > 38)
                return false;
            if (lx.takePunct(QLatin1Char(','))) {
                if (!readInt(lx, &c->scale) || c->scale > c->precision)
                    return false;
            }
            if (!lx.takePunct(QLatin1Char(')')))
                return false;
        }
        return true;
    }
    if (lx.takeWord("DATE")) {
        c->type = ColumnType::Date;
        return true;
    }
    if (lx.isWord("TIME") || lx.isWord("TIMESTAMP")) {
        c->type = lx.take().text.compare(QLatin1String("TIME"), Qt::CaseInsensitive) == 0 ? ColumnType::Time
                                                                                           : ColumnType::Timestamp;
        c->precision = 6;
        if (lx.takePunct(QLatin1Char('('))) {
            if (!readInt(lx, &c->precision) || c->precision > 6 || !lx.takePunct(QLatin1Char(')')))
                return false;
        }
        return !lx.isWord("WITH"); // WITH TIME ZONE is not supported: refused rather than misread
    }
    if (lx.takeWord("BYTE")) {
        c->type = ColumnType::Byte;
        return readLength(lx, &c->length, false);
    }
    return false;
}

// Skips tokens up to the next ',' or ')' at nesting depth 0 (not consumed).
void skipToListEnd(Lexer &lx)
{
    int depth = 0;
    while (lx.peek().kind != Token::End) {
        if (depth == 0 && (lx.isPunct(QLatin1Char(',')) || lx.isPunct(QLatin1Char(')'))))
            return;
        if (lx.isPunct(QLatin1Char('(')))
            ++depth;
        else if (lx.isPunct(QLatin1Char(')')))
            --depth;
        lx.take();
    }
}

// Column attributes: NOT NULL, CHARACTER SET x, [NOT] CASESPECIFIC / [NOT] CS, and the others Teradata
// allows (FORMAT 'x', TITLE 'x', DEFAULT v, COMPRESS ..., UPPERCASE, ...), which are accepted as written.
void readAttributes(Lexer &lx, ColumnDef *c)
{
    while (lx.peek().kind != Token::End && !lx.isPunct(QLatin1Char(',')) && !lx.isPunct(QLatin1Char(')'))) {
        if (lx.takeWord("NOT")) {
            if (lx.takeWord("NULL"))
                c->notNull = true;
            else if (lx.takeWord("CASESPECIFIC") || lx.takeWord("CS"))
                c->caseSpecific = false;
            continue;
        }
        if (lx.takeWord("CASESPECIFIC") || lx.takeWord("CS")) {
            c->caseSpecific = true;
            continue;
        }
        if (lx.isWord("CHARACTER")) {
            lx.take();
            // A set name is a plain word: a quoted one would not be written back as it was read.
            if (lx.takeWord("SET") && lx.peek().kind == Token::Word)
                c->characterSet = lx.take().text.toUpper();
            continue;
        }
        if (lx.takePunct(QLatin1Char('('))) { // COMPRESS (a, b) and the like
            int depth = 1;
            while (depth > 0 && lx.peek().kind != Token::End) {
                if (lx.isPunct(QLatin1Char('(')))
                    ++depth;
                else if (lx.isPunct(QLatin1Char(')')))
                    --depth;
                lx.take();
            }
            continue;
        }
        lx.take();
    }
}

bool readColumnList(Lexer &lx, const TableDef &t, QList<int> *out)
{
    if (!lx.takePunct(QLatin1Char('(')))
        return false;
    do {
        if (!isName(lx.peek()))
            return false;
        const int idx = t.columnIndex(lx.take().text);
        if (idx < 0)
            return false;
        out->append(idx);
    } while (lx.takePunct(QLatin1Char(',')));
    return lx.takePunct(QLatin1Char(')'));
}

TdError syntax(const Lexer &lx, const QString &what)
{
    return makeError(SyntaxError, QStringLiteral("%1 near %2").arg(what, lx.near()));
}

} // namespace

QString ColumnDef::typeText() const
{
    switch (type) {
    case ColumnType::Char: return QStringLiteral("CHAR(%1)").arg(length);
    case ColumnType::VarChar: return QStringLiteral("VARCHAR(%1)").arg(length);
    case ColumnType::VarByte: return QStringLiteral("VARBYTE(%1)").arg(length);
    case ColumnType::ByteInt: return QStringLiteral("BYTEINT");
    case ColumnType::SmallInt: return QStringLiteral("SMALLINT");
    case ColumnType::Integer: return QStringLiteral("INTEGER");
    case ColumnType::BigInt: return QStringLiteral("BIGINT");
    case ColumnType::Float: return QStringLiteral("FLOAT");
    case ColumnType::Decimal: return QStringLiteral("DECIMAL(%1,%2)").arg(precision).arg(scale);
    case ColumnType::Date: return QStringLiteral("DATE");
    case ColumnType::Time: return QStringLiteral("TIME(%1)").arg(precision);
    case ColumnType::Timestamp: return QStringLiteral("TIMESTAMP(%1)").arg(precision);
    case ColumnType::Byte: return QStringLiteral("BYTE(%1)").arg(length);
    }
    return QString();
}

int TableDef::columnIndex(const QString &columnName) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (sameName(columns.at(i).name, columnName))
            return i;
    return -1;
}

static QString quotedName(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A table name for a statement: each part of "db.table" quoted.
static QString quotedObjectName(const QString &name)
{
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('.')))
        parts << quotedName(part);
    return parts.join(QLatin1Char('.'));
}

QString TableDef::canonicalCreateText(const QString &tableName) const
{
    // Every name is quoted and every clause written out, so that the text always parses back to this
    // definition (NO PRIMARY INDEX included).
    QString s = QStringLiteral("CREATE %1 TABLE %2, NO FALLBACK\n     (\n")
                    .arg(multiset ? QStringLiteral("MULTISET") : QStringLiteral("SET"), quotedObjectName(tableName));
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnDef &c = columns.at(i);
        s += QStringLiteral("      %1 %2").arg(quotedName(c.name), c.typeText());
        if (!c.characterSet.isEmpty())
            s += QStringLiteral(" CHARACTER SET ") + c.characterSet; // always a plain word (see readAttributes)
        if (c.caseSpecific)
            s += QStringLiteral(" CASESPECIFIC");
        if (c.notNull)
            s += QStringLiteral(" NOT NULL");
        s += i + 1 < columns.size() ? QStringLiteral(",\n") : QStringLiteral(")\n");
    }
    if (primaryIndex.isEmpty())
        return s + QStringLiteral("NO PRIMARY INDEX");
    QStringList pi;
    for (int p : primaryIndex)
        pi << quotedName(columns.at(p).name);
    s += QStringLiteral("%1PRIMARY INDEX ( %2 )")
             .arg(uniquePrimaryIndex ? QStringLiteral("UNIQUE ") : QString(), pi.join(QLatin1Char(',')));
    return s;
}

bool parseCreateTable(const QString &text, TableDef *table, TdError *error)
{
    TableDef t;
    t.createText = text.trimmed();
    while (t.createText.endsWith(QLatin1Char(';')))
        t.createText = t.createText.chopped(1).trimmed();
    Lexer lx(t.createText);
    auto fail = [&](const QString &what) {
        *error = syntax(lx, what);
        return true;
    };
    if (!lx.takeWord("CT")) { // CT abbreviates CREATE TABLE
        if (!lx.takeWord("CREATE"))
            return fail(QStringLiteral("expected CREATE"));
        if (lx.takeWord("MULTISET"))
            t.multiset = true;
        else
            lx.takeWord("SET");
        if (!lx.takeWord("TABLE"))
            return fail(QStringLiteral("expected TABLE"));
    }
    if (!readName(lx, &t.name))
        return fail(QStringLiteral("expected a table name"));
    // Table options: ", NO FALLBACK", ", NO BEFORE JOURNAL", ", CHECKSUM = DEFAULT", ...
    while (lx.takePunct(QLatin1Char(','))) {
        if (lx.isPunct(QLatin1Char('(')) || lx.peek().kind == Token::End)
            return fail(QStringLiteral("expected a table option"));
        while (lx.peek().kind != Token::End && !lx.isPunct(QLatin1Char(',')) && !lx.isPunct(QLatin1Char('(')))
            lx.take();
    }
    if (!lx.takePunct(QLatin1Char('(')))
        return fail(QStringLiteral("expected '(' before the column list"));
    bool explicitPrimaryKey = false;
    QList<int> primaryKey;
    do {
        if (lx.isWord("PRIMARY") || lx.isWord("UNIQUE") || lx.isWord("CONSTRAINT") || lx.isWord("FOREIGN")
            || lx.isWord("CHECK") || lx.isWord("INDEX")) {
            const bool pk = lx.isWord("PRIMARY");
            if (pk) {
                lx.take();
                if (!lx.takeWord("KEY") || !readColumnList(lx, t, &primaryKey))
                    return fail(QStringLiteral("bad PRIMARY KEY"));
                explicitPrimaryKey = true;
            }
            skipToListEnd(lx);
            continue;
        }
        ColumnDef c;
        if (!isName(lx.peek()))
            return fail(QStringLiteral("expected a column name"));
        c.name = lx.take().text;
        if (t.columnIndex(c.name) >= 0)
            return fail(QStringLiteral("column '%1' is defined twice").arg(c.name));
        if (!readType(lx, &c))
            return fail(QStringLiteral("bad or unsupported data type for column '%1'").arg(c.name));
        readAttributes(lx, &c);
        t.columns.append(c);
    } while (lx.takePunct(QLatin1Char(',')));
    if (!lx.takePunct(QLatin1Char(')')))
        return fail(QStringLiteral("expected ')' after the column list"));
    if (t.columns.isEmpty())
        return fail(QStringLiteral("a table needs at least one column"));

    bool havePi = false;
    while (lx.peek().kind != Token::End) {
        if (lx.takePunct(QLatin1Char(',')))
            continue;
        const bool unique = lx.takeWord("UNIQUE");
        if (lx.takeWord("PRIMARY")) {
            if (!lx.takeWord("INDEX"))
                return fail(QStringLiteral("expected INDEX"));
            if (isName(lx.peek()))
                lx.take(); // index name
            QList<int> cols;
            if (!readColumnList(lx, t, &cols))
                return fail(QStringLiteral("bad PRIMARY INDEX column list"));
            if (havePi)
                return fail(QStringLiteral("more than one PRIMARY INDEX"));
            havePi = true;
            t.primaryIndex = cols;
            t.uniquePrimaryIndex = unique;
            continue;
        }
        if (!unique && lx.takeWord("NO")) {
            if (!lx.takeWord("PRIMARY") || !lx.takeWord("INDEX"))
                return fail(QStringLiteral("expected NO PRIMARY INDEX"));
            havePi = true;
            continue;
        }
        if (lx.takeWord("INDEX")) {
            if (isName(lx.peek()))
                lx.take();
            QList<int> cols;
            if (!readColumnList(lx, t, &cols))
                return fail(QStringLiteral("bad INDEX column list"));
            continue;
        }
        if (lx.takeWord("ON")) { // ON COMMIT PRESERVE ROWS
            while (lx.peek().kind != Token::End && !lx.isPunct(QLatin1Char(',')))
                lx.take();
            continue;
        }
        if (lx.isWord("PARTITION")) {
            while (lx.peek().kind != Token::End && !lx.isWord("UNIQUE") && !lx.isWord("PRIMARY")
                   && !lx.isWord("INDEX") && !lx.isPunct(QLatin1Char(',')))
                lx.take();
            continue;
        }
        return fail(QStringLiteral("unexpected text after the column list"));
    }
    if (lx.failed())
        return fail(QStringLiteral("unterminated quoted text"));
    if (!havePi) {
        // Teradata's default: the primary key (unique), else the first column (non-unique).
        if (explicitPrimaryKey) {
            t.primaryIndex = primaryKey;
            t.uniquePrimaryIndex = true;
        } else {
            t.primaryIndex = {0};
        }
    }
    *table = t;
    error->clear();
    return false;
}

namespace {

// Reads the literal values of INSERT and UPDATE from the request text itself, so that a number keeps
// every character as written.
class ValueScanner
{
public:
    ValueScanner(const QString &text, int from) : t(text), i(from) {}

    void blanks() { i = afterBlanks(t, i); }
    bool take(QChar c)
    {
        blanks();
        if (i < t.size() && t.at(i) == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool atEnd()
    {
        blanks();
        return i >= t.size();
    }
    int position() const { return i; }
    // A name (plain or "quoted") at the scanner; empty when none.
    QString name()
    {
        blanks();
        int used = 0;
        const QString n = readObjectName(t.mid(i), &used);
        i += used;
        return n;
    }
    bool value(InsertValue *v, TdError *error)
    {
        static const QRegularExpression number(QStringLiteral("\\G[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?(?![\\w.])"));
        static const QRegularExpression word(QStringLiteral("\\G[A-Za-z_]+"));
        blanks();
        *v = InsertValue();
        const QRegularExpressionMatch w = word.match(t, i);
        const QString upper = w.hasMatch() ? w.captured(0).toUpper() : QString();
        if (i < t.size() && t.at(i) == QLatin1Char('?')) {
            v->kind = InsertValue::Parameter;
            v->parameter = parameters++;
            ++i;
        } else if (i < t.size() && t.at(i) == QLatin1Char('\'')) {
            if (!quoted(&v->text))
                return bad(error, QStringLiteral("unterminated quoted text"));
            v->kind = InsertValue::Text;
            if (t.mid(i, 2).compare(QLatin1String("XB"), Qt::CaseInsensitive) == 0) {
                static const QRegularExpression hex(QStringLiteral("^(?:[0-9A-Fa-f]{2})*$"));
                if (!hex.match(v->text).hasMatch())
                    return bad(error, QStringLiteral("'%1'XB is not a byte literal").arg(v->text));
                v->kind = InsertValue::Bytes;
                i += 2;
            }
        } else if (upper == QLatin1String("NULL")) {
            i += 4;
        } else if (upper == QLatin1String("DATE") || upper == QLatin1String("TIME") || upper == QLatin1String("TIMESTAMP")) {
            i += int(upper.size());
            blanks();
            if (!quoted(&v->text))
                return bad(error, QStringLiteral("expected '...' after %1").arg(upper));
            v->kind = InsertValue::Text;
        } else if (const QRegularExpressionMatch m = number.match(t, i); m.hasMatch()) {
            v->kind = InsertValue::Number;
            v->text = m.captured(0);
            i += int(m.capturedLength());
        } else {
            return bad(error, QStringLiteral("the local stand-in takes literals and ? parameters as values, not '%1'")
                                  .arg(t.mid(i, 20).trimmed()));
        }
        return true;
    }
    int parameters = 0;

private:
    static bool bad(TdError *error, const QString &what)
    {
        *error = makeError(SyntaxError, what);
        return false;
    }
    bool quoted(QString *out)
    {
        if (i >= t.size() || t.at(i) != QLatin1Char('\''))
            return false;
        ++i;
        out->clear();
        while (i < t.size()) {
            if (t.at(i) == QLatin1Char('\'')) {
                if (i + 1 < t.size() && t.at(i + 1) == QLatin1Char('\'')) {
                    *out += QLatin1Char('\'');
                    i += 2;
                    continue;
                }
                ++i;
                return true;
            }
            *out += t.at(i++);
        }
        return false;
    }
    const QString &t;
    int i;
};

} // namespace

bool parseInsert(const QString &text, InsertStatement *insert, TdError *error)
{
    InsertStatement ins;
    Lexer lx(text);
    auto fail = [&](const QString &what) {
        *error = syntax(lx, what);
        return true;
    };
    if (!lx.takeWord("INSERT") && !lx.takeWord("INS"))
        return fail(QStringLiteral("expected INSERT"));
    lx.takeWord("INTO");
    if (!readName(lx, &ins.table))
        return fail(QStringLiteral("expected a table name"));
    if (lx.takePunct(QLatin1Char('('))) {
        do {
            if (!isName(lx.peek()))
                return fail(QStringLiteral("expected a column name"));
            const QString c = lx.take().text;
            for (const QString &known : std::as_const(ins.columns))
                if (sameName(known, c))
                    return fail(QStringLiteral("column '%1' is named twice").arg(c));
            ins.columns << c;
        } while (lx.takePunct(QLatin1Char(',')));
        if (!lx.takePunct(QLatin1Char(')')))
            return fail(QStringLiteral("expected ')' after the column list"));
    }
    if (lx.isWord("SELECT") || lx.isWord("SEL"))
        return fail(QStringLiteral("INSERT ... SELECT is not supported by the local stand-in"));
    if (!lx.takeWord("VALUES") || !lx.isPunct(QLatin1Char('(')))
        return fail(QStringLiteral("expected VALUES ("));
    ValueScanner scan(text, lx.peek().pos + 1);
    do {
        InsertValue v;
        if (!scan.value(&v, error))
            return true;
        ins.values << v;
    } while (scan.take(QLatin1Char(',')));
    if (!scan.take(QLatin1Char(')'))) {
        *error = makeError(SyntaxError, QStringLiteral("expected ',' or ')' in the VALUES list"));
        return true;
    }
    if (!scan.atEnd()) {
        *error = makeError(SyntaxError, QStringLiteral("unexpected text after the VALUES list"));
        return true;
    }
    *insert = ins;
    error->clear();
    return false;
}

bool parseUpdate(const QString &text, UpdateStatement *update, TdError *error)
{
    UpdateStatement upd;
    Lexer lx(text);
    auto fail = [&](const QString &what) {
        *error = syntax(lx, what);
        return true;
    };
    if (!lx.takeWord("UPDATE") && !lx.takeWord("UPD"))
        return fail(QStringLiteral("expected UPDATE"));
    if (!readName(lx, &upd.table))
        return fail(QStringLiteral("expected a table name"));
    if (!lx.isWord("SET"))
        return fail(QStringLiteral("expected SET (the local stand-in takes UPDATE table SET ... [WHERE ...])"));
    ValueScanner scan(text, lx.peek().pos + 3);
    do {
        const QString column = scan.name();
        if (column.isEmpty() || !scan.take(QLatin1Char('='))) {
            *error = makeError(SyntaxError, QStringLiteral("expected column = value after SET"));
            return true;
        }
        for (const QString &known : std::as_const(upd.columns))
            if (sameName(known, column)) {
                *error = makeError(SyntaxError, QStringLiteral("column '%1' is set twice").arg(column));
                return true;
            }
        InsertValue v;
        if (!scan.value(&v, error))
            return true;
        upd.columns << column;
        upd.values << v;
    } while (scan.take(QLatin1Char(',')));
    if (!scan.atEnd()) {
        upd.where = text.mid(scan.position()).trimmed();
        if (!upd.where.startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive)
            || (upd.where.size() > 5 && (upd.where.at(5).isLetterOrNumber() || upd.where.at(5) == QLatin1Char('_')))) {
            *error = makeError(SyntaxError, QStringLiteral("expected WHERE or the end after the SET list"));
            return true;
        }
    }
    upd.setParameters = scan.parameters;
    *update = upd;
    error->clear();
    return false;
}

int countParameters(const QString &request)
{
    int n = 0;
    for (int i = 0; i < request.size(); ++i) {
        const QChar c = request.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int e = request.indexOf(c, i + 1);
            i = e < 0 ? int(request.size()) : e;
        } else if (request.mid(i, 2) == QLatin1String("--")) {
            const int e = request.indexOf(QLatin1Char('\n'), i);
            i = e < 0 ? int(request.size()) : e;
        } else if (request.mid(i, 2) == QLatin1String("/*")) {
            const int e = request.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? int(request.size()) : e + 1;
        } else if (c == QLatin1Char('?')) {
            ++n;
        }
    }
    return n;
}

QString withoutLeadingComments(QString s)
{
    for (;;) {
        s = s.trimmed();
        if (s.startsWith(QLatin1String("/*"))) {
            const int e = s.indexOf(QLatin1String("*/"));
            s = e < 0 ? QString() : s.mid(e + 2);
        } else if (s.startsWith(QLatin1String("--"))) {
            const int e = s.indexOf(QLatin1Char('\n'));
            s = e < 0 ? QString() : s.mid(e + 1);
        } else {
            return s;
        }
    }
}

bool isLogonStatement(const QString &statement)
{
    const QString s = withoutLeadingComments(statement);
    int i = s.startsWith(QLatin1Char('.')) ? 1 : 0;
    const int b = i;
    while (i < s.size() && s.at(i).isLetter())
        ++i;
    return QStringView(s).mid(b, i - b).compare(QLatin1String("logon"), Qt::CaseInsensitive) == 0;
}

QStringList splitStatements(const QString &script)
{
    QStringList out;
    QString cur;
    const int n = script.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = script.at(i);
        // A password may hold quote characters: in a LOGON they quote nothing.
        if ((c == QLatin1Char('\'') || c == QLatin1Char('"')) && !isLogonStatement(cur)) {
            cur += c;
            ++i;
            while (i < n) {
                cur += script.at(i);
                if (script.at(i) == c)
                    break;
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && script.at(i + 1) == QLatin1Char('-')) {
            while (i < n && script.at(i) != QLatin1Char('\n'))
                cur += script.at(i++);
            if (i < n)
                cur += script.at(i);
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && script.at(i + 1) == QLatin1Char('*')) {
            const int e = script.indexOf(QLatin1String("*/"), i + 2);
            const int end = e < 0 ? n : e + 2;
            cur += script.mid(i, end - i);
            i = end - 1;
            continue;
        }
        if (c == QLatin1Char(';')) {
            const QString st = cur.trimmed();
            if (!st.isEmpty())
                out << st;
            cur.clear();
            continue;
        }
        cur += c;
    }
    const QString st = cur.trimmed();
    if (!st.isEmpty())
        out << st;
    return out;
}

QString readObjectName(const QString &text, int *consumed)
{
    Lexer lx(text);
    QString name;
    if (!readName(lx, &name) || lx.failed()) {
        *consumed = 0;
        return QString();
    }
    *consumed = lx.peek().kind == Token::End ? text.size() : lx.peek().pos;
    return name;
}

QString sqliteQuoted(const QString &name)
{
    return quotedName(name);
}

} // namespace tddb
