/*
 * Turns a table's definition into TableColumn entries, either from the text of a CREATE TABLE or
 * from the fields of a layout, and answers questions about such columns. Both routes pass the type
 * word through canonicalType, and the type tests further down rely on that spelling. Only the
 * CREATE text tells about NULL, defaults and the character set; the layout route leaves those
 * members as TableColumn sets them up.
 */
#include "tablecolumns.h"

#include <QRegularExpression>

namespace {

// Where each character of a text stands: inside a quoted text ('...' or "...") or outside, and how
// deep in parentheses. Fed the text character by character.
struct QuotesAndDepth
{
    int depth = 0;
    // Null while outside quotes, otherwise the mark that opened the quote; the other kind of mark
    // inside it is plain text.
    QChar quote;

    // True when c stands outside quotes and is no quote itself; a parenthesis outside quotes moves the
    // depth before this returns.
    bool outside(QChar c)
    {
        if (!quote.isNull()) {
            // A doubled mark, as in 'it''s', closes the quote and opens it again at once, so
            // nothing between is taken as outside.
            if (c == quote)
                quote = QChar();
            return false;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            return false;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        return true;
    }
};

// The items of a parenthesised list, split at commas outside parentheses and quotes.
QStringList topLevelItems(const QString &list)
{
    QStringList out;
    QString current;
    QuotesAndDepth where;
    for (const QChar c : list) {
        // The call to outside() comes first because it must see every character to keep quote and
        // depth current. In "a DECIMAL(10,2), b INT" the first comma is at depth 1 and stays in
        // its item; the second is at depth 0 and splits.
        if (where.outside(c) && c == QLatin1Char(',') && where.depth == 0) {
            out << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

QString unquoted(QString name)
{
    name = name.trimmed();
    // The size test keeps a lone quote mark from counting as both the opening and the closing one.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        return name.mid(1, name.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    return name;
}

QString canonicalType(const QString &word)
{
    const QString w = word.toUpper();
    if (w == QLatin1String("INT"))
        return QStringLiteral("INTEGER");
    if (w == QLatin1String("DEC") || w == QLatin1String("NUMERIC"))
        return QStringLiteral("DECIMAL");
    if (w == QLatin1String("REAL") || w == QLatin1String("DOUBLE"))
        return QStringLiteral("FLOAT");
    if (w == QLatin1String("CHARACTER"))
        return QStringLiteral("CHAR");
    // Other words pass through in upper case, so an unknown type is kept rather than refused.
    return w;
}

} // namespace

QList<TableColumn> columnsOfCreateText(const QString &createText)
{
    QList<TableColumn> out;
    // The column list is the first parenthesis after the table name (table options come before it,
    // separated by commas, and hold no parenthesis).
    const qsizetype open = createText.indexOf(QLatin1Char('('));
    if (open < 0)
        return out;
    qsizetype close = -1;
    QuotesAndDepth where;
    for (qsizetype i = open; i < createText.size(); ++i) {
        const QChar c = createText.at(i);
        // The scan starts on the opening parenthesis, which takes the depth to 1; the parenthesis
        // that brings it back to 0 closes the list, so the one in CHAR(20) does not.
        if (where.outside(c) && c == QLatin1Char(')') && where.depth == 0) {
            close = i;
            break;
        }
    }
    if (close < 0)
        return out;
    // Captures name, type word, length, scale and the remaining attributes: "amt DECIMAL(10,2) NOT
    // NULL" gives amt, DECIMAL, 10, 2 and the NOT NULL text. The dot matches line breaks too,
    // since attributes may run over several lines.
    static const QRegularExpression item(QStringLiteral(
        "^(\"(?:[^\"]|\"\")*\"|[^\\s(]+)\\s+([A-Za-z]+)(?:\\s+PRECISION)?\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // A column quoted as "INDEX" begins with its quote mark, so it is not mistaken for a
    // constraint.
    static const QRegularExpression constraint(
        QStringLiteral("^(PRIMARY|UNIQUE|INDEX|CONSTRAINT|FOREIGN|CHECK|PARTITION)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression notNull(QStringLiteral("\\bNOT\\s+NULL\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression latin(QStringLiteral("\\bCHARACTER\\s+SET\\s+LATIN\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression withDefault(QStringLiteral("\\b(DEFAULT|WITH\\s+DEFAULT)\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (const QString &part : topLevelItems(createText.mid(open + 1, close - open - 1))) {
        if (constraint.match(part).hasMatch())
            continue;
        const QRegularExpressionMatch m = item.match(part);
        if (!m.hasMatch())
            continue;
        TableColumn c;
        c.name = unquoted(m.captured(1));
        c.type = canonicalType(m.captured(2));
        c.length = m.captured(3).toInt();
        c.scale = m.captured(4).toInt();
        // A missing length reads as 0 from toInt(), so the defaults are filled in here: CHAR is
        // CHAR(1), DECIMAL is DECIMAL(5,0).
        if (c.type == QLatin1String("CHAR") && m.captured(3).isEmpty())
            c.length = 1;
        if (c.type == QLatin1String("DECIMAL") && m.captured(3).isEmpty())
            c.length = 5;
        // Attribute texts in quotes (FORMAT, TITLE, DEFAULT 'x') say nothing about NULL.
        QString attributes = m.captured(5);
        attributes.replace(QRegularExpression(QStringLiteral("'(?:[^']|'')*'")), QStringLiteral("''"));
        c.notNull = notNull.match(attributes).hasMatch();
        c.hasDefault = withDefault.match(attributes).hasMatch();
        c.latin = latin.match(attributes).hasMatch();
        // Tells readers that notNull and hasDefault were really read from the definition.
        c.nullKnown = true;
        out << c;
    }
    return out;
}

QList<TableColumn> columnsOfLayout(const QList<LayoutField> &fields)
{
    QList<TableColumn> out;
    static const QRegularExpression typeWord(QStringLiteral("^([A-Za-z]+)(?:\\((\\d+)(?:,(\\d+))?\\))?"));
    for (const LayoutField &f : fields) {
        TableColumn c;
        c.name = f.name;
        const QRegularExpressionMatch m = typeWord.match(f.type);
        c.type = canonicalType(m.hasMatch() ? m.captured(1) : f.type);
        c.length = f.size;
        // For DECIMAL the length means digits, so the declared precision replaces the field's
        // size: DECIMAL(10,2) gives length 10 and scale 2.
        if (c.type == QLatin1String("DECIMAL") && !m.captured(2).isEmpty()) {
            c.length = m.captured(2).toInt();
            c.scale = m.captured(3).toInt();
        }
        out << c;
    }
    return out;
}

// Ignores case and takes the name with or without quotes. The result points into the caller's
// list, so it must not outlive or survive a change to that list; null means no such column.
const TableColumn *findColumn(const QList<TableColumn> &columns, const QString &name)
{
    const QString wanted = unquoted(name);
    for (const TableColumn &c : columns)
        if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

bool isNumericType(const QString &type)
{
    for (const char *t : {"BYTEINT", "SMALLINT", "INTEGER", "BIGINT", "FLOAT", "DECIMAL"})
        if (type == QLatin1String(t))
            return true;
    return false;
}

bool isTextType(const QString &type)
{
    return type == QLatin1String("CHAR") || type == QLatin1String("VARCHAR");
}

// The length is taken as characters: 20 of them give 40 bytes for LATIN and 80 otherwise.
int utf8Capacity(const TableColumn &c)
{
    return c.length * (c.latin ? 2 : 4);
}

QString typeText(const TableColumn &c)
{
    if (c.type == QLatin1String("DECIMAL"))
        return QStringLiteral("DECIMAL(%1,%2)").arg(c.length).arg(c.scale);
    if (isTextType(c.type) || c.type == QLatin1String("BYTE") || c.type == QLatin1String("VARBYTE"))
        return QStringLiteral("%1(%2)").arg(c.type).arg(c.length);
    return c.type;
}
