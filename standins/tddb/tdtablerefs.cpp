/*
 * Finds the places of an SQL statement where a table is named and splices in the stored name,
 * leaving the rest byte for byte as written. The statement is first cut into tokens that cover it
 * without gaps. One pass over them then runs a small state machine: a keyword or a list comma
 * announces a table, and the next token that is not blank is tried as its name. The resolver
 * decides what each name becomes, and the result grows from copied stretches of the original text
 * and the replacements.
 */
#include "tdtablerefs.h"

#include "tdschema.h"

#include <QSet>

namespace tddb {

namespace {

// A half-open range [begin, end) of the statement. The positions matter more than the text,
// because the output is cut from the original statement by them.
struct Token
{
    enum Kind { Space, Word, Quoted, Other } kind = Other;
    int begin = 0;
    int end = 0;
    QString text; // Word: as written; Quoted: without its quotes
};

bool wordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

bool wordChar(QChar c)
{
    return wordStart(c) || c.isDigit();
}

// Splits into tokens; comments and strings are Space and Other, so nothing inside them is a name.
QList<Token> tokens(const QString &s)
{
    // Each round of the loop consumes at least one character, so the scan ends on input of any
    // kind, unclosed quotes and comments included.
    QList<Token> out;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        Token t;
        t.begin = i;
        const QChar c = s.at(i);
        if (c.isSpace()) {
            while (i < n && s.at(i).isSpace())
                ++i;
            t.kind = Token::Space;
        } else if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            // Stops in front of the line break, which then starts a blank token of its own.
            while (i < n && s.at(i) != QLatin1Char('\n'))
                ++i;
            t.kind = Token::Space;
        } else if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const int close = int(s.indexOf(QLatin1String("*/"), i + 2));
            i = close < 0 ? n : close + 2;
            t.kind = Token::Space;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++i;
            QString text;
            while (i < n) {
                if (s.at(i) == c) {
                    // A doubled quote stands for one quote inside the text: "a""b" is the name
                    // a"b. Treating the first of the two as the end would split one name into two
                    // tokens.
                    if (i + 1 < n && s.at(i + 1) == c) {
                        text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s.at(i++);
            }
            t.kind = c == QLatin1Char('"') ? Token::Quoted : Token::Other;
            t.text = text;
        } else if (wordStart(c)) {
            while (i < n && wordChar(s.at(i)))
                ++i;
            t.kind = Token::Word;
            t.text = s.mid(t.begin, i - t.begin);
        } else {
            // Any other character, digits included, is a token of its own with empty text; isPunct
            // relies on that length of one.
            ++i;
        }
        t.end = i;
        out << t;
    }
    return out;
}

// Words after which a name is not an alias of the table before it.
const QSet<QString> &clauseWords()
{
    // Kept in upper case, since lookups use upper(). The set serves three checks: a word in it
    // ends a FROM list, cannot be a table name, and, except AS, cannot be an alias.
    static const QSet<QString> words = {
        QStringLiteral("WHERE"),   QStringLiteral("GROUP"),  QStringLiteral("ORDER"),     QStringLiteral("HAVING"),
        QStringLiteral("LIMIT"),   QStringLiteral("JOIN"),   QStringLiteral("INNER"),     QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"),   QStringLiteral("FULL"),   QStringLiteral("CROSS"),     QStringLiteral("NATURAL"),
        QStringLiteral("OUTER"),   QStringLiteral("ON"),     QStringLiteral("USING"),     QStringLiteral("UNION"),
        QStringLiteral("EXCEPT"),  QStringLiteral("INTERSECT"), QStringLiteral("MINUS"),  QStringLiteral("SET"),
        QStringLiteral("VALUES"),  QStringLiteral("SELECT"), QStringLiteral("SEL"),       QStringLiteral("DEFAULT"),
        QStringLiteral("WINDOW"),  QStringLiteral("QUALIFY"), QStringLiteral("SAMPLE"),   QStringLiteral("RETURNING"),
        QStringLiteral("WITH"),    QStringLiteral("AS"),     QStringLiteral("INDEXED"),   QStringLiteral("NOT"),
        QStringLiteral("OFFSET"),  QStringLiteral("FETCH"),
    };
    return words;
}

} // namespace

bool rewriteTableReferences(const QString &statement, const TableResolver &resolve, QString *out, TdError *error)
{
    const QList<Token> t = tokens(statement);
    // May return t.size(); isName and isPunct accept that index and answer false.
    auto next = [&](int k) { // the next token that is not blank, from k on
        while (k < t.size() && t.at(k).kind == Token::Space)
            ++k;
        return k;
    };
    auto isName = [&](int k) { return k < t.size() && (t.at(k).kind == Token::Word || t.at(k).kind == Token::Quoted); };
    auto isPunct = [&](int k, char c) {
        return k < t.size() && t.at(k).kind == Token::Other && t.at(k).end - t.at(k).begin == 1
            && statement.at(t.at(k).begin) == QLatin1Char(c);
    };
    // Has no range check, so k must be known to be in range. A quoted token gives an empty string,
    // which keeps a column called "from" from acting as the keyword.
    auto upper = [&](int k) { return t.at(k).kind == Token::Word ? t.at(k).text.toUpper() : QString(); };

    QString result;
    int copied = 0;          // statement characters already in result
    bool expectTable = false; // the next name is a table reference
    bool inFrom = false;      // a ',' after a reference starts another one
    for (int k = 0; k < t.size(); ++k) {
        const Token &tok = t.at(k);
        if (tok.kind == Token::Space)
            continue;
        const QString word = upper(k);
        if (!expectTable) {
            if (word == QLatin1String("FROM") || word == QLatin1String("JOIN")) {
                expectTable = true;
                inFrom = true;
            } else if (word == QLatin1String("INTO") || word == QLatin1String("UPDATE") || word == QLatin1String("UPD")) {
                // Commas after these belong to other lists, as in UPDATE t SET a = 1, b = 2, where
                // b is a column.
                expectTable = true;
                inFrom = false;
            } else if (isPunct(k, ',') && inFrom) {
                expectTable = true;
            } else if (!word.isEmpty() && clauseWords().contains(word) && word != QLatin1String("AS")) {
                // ON, WHERE, SET and the like end the list, so commas in their expressions start
                // no table. In a LEFT JOIN b, LEFT clears the flag and JOIN sets it again.
                inFrom = false;
            } else if (isPunct(k, '(') || isPunct(k, ')')) {
                inFrom = false;
            }
            continue;
        }
        // Cleared before the name is examined, so one keyword announces at most one table. A
        // clause word is no name either: in an upsert's DO UPDATE SET, SET is not taken for a
        // table.
        expectTable = false;
        if (!isName(k) || (tok.kind == Token::Word && clauseWords().contains(word)))
            continue; // a subquery, or no name at all
        // name [. name]; a name followed by '(' is a function, not a table.
        QStringList parts{tok.text};
        int last = k;
        int after = next(k + 1);
        if (isPunct(after, '.') && isName(next(after + 1))) {
            last = next(after + 1);
            parts << t.at(last).text;
            after = next(last + 1);
        }
        if (isPunct(after, '(') || isPunct(after, '.'))
            continue;
        QString stored;
        // The senses are opposite: the resolver returns false on failure, this function true. *out
        // is not written in that case.
        if (!resolve(parts, &stored, error))
            return true;
        // An empty stored name leaves the reference as written: copied stays where it is, so a
        // later piece or the final tail carries the text over.
        if (stored.isEmpty()) {
            k = last;
            continue;
        }
        // An alias follows when the next token is AS or a name that is not a clause word.
        const bool aliased = isName(after) && !(t.at(after).kind == Token::Word && clauseWords().contains(upper(after))
                                                && upper(after) != QLatin1String("AS"));
        // With "sales.orders" as the stored name, FROM sales.orders o becomes FROM "sales.orders"
        // o, and FROM orders becomes FROM "sales.orders" AS "orders". Without that alias, a column
        // written orders.id would no longer find its table.
        result += statement.mid(copied, tok.begin - copied) + sqliteQuoted(stored);
        if (!aliased)
            result += QStringLiteral(" AS ") + sqliteQuoted(parts.last().section(QLatin1Char('.'), -1));
        // Skips the whole reference, including blanks or comments around its dot, so that no part
        // of the old name is copied behind the new one.
        copied = t.at(last).end;
        k = last;
    }
    *out = result + statement.mid(copied);
    return false;
}

} // namespace tddb
