// The stand-in database's CREATE TABLE parser. A text that parses must give the same table when its
// stored text is parsed again, when the canonical text written from the definition is parsed, and when
// it is created in a database and its stored definition (SHOW TABLE's text, the catalog's definition)
// is read back.
#include "tests/fuzz/dbfixture.h"
#include "standins/tddb/tddatabase.h"
#include "standins/tddb/tdschema.h"

namespace {

QString describe(const tddb::TableDef &t)
{
    QString s = QStringLiteral("%1 %2 pi(%3)%4:").arg(t.name, t.multiset ? QStringLiteral("MULTISET") : QStringLiteral("SET"))
                    .arg(t.primaryIndex.size()).arg(t.uniquePrimaryIndex ? QStringLiteral(" unique") : QString());
    for (int p : t.primaryIndex)
        s += QStringLiteral(" %1").arg(p);
    for (const tddb::ColumnDef &c : t.columns)
        s += QStringLiteral("\n  [%1] %2 len %3 p %4 s %5 %6 %7 cs[%8]")
                 .arg(c.name, c.typeText())
                 .arg(c.length).arg(c.precision).arg(c.scale)
                 .arg(c.notNull ? QStringLiteral("notnull") : QString())
                 .arg(c.caseSpecific ? QStringLiteral("cs") : QString(), c.characterSet);
    return s;
}

void expectSame(const tddb::TableDef &a, const QString &text, const char *what)
{
    tddb::TableDef b;
    tddb::TdError error;
    fuzz::check(!tddb::parseCreateTable(text, &b, &error), what, text + QStringLiteral("\n") + error.message);
    fuzz::check(describe(a) == describe(b), what, text + QStringLiteral("\n") + describe(a) + QStringLiteral("\n") + describe(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratch();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    tddb::TableDef table;
    tddb::TdError error;
    if (tddb::parseCreateTable(text, &table, &error))
        return 0;
    fuzz::check(!table.columns.isEmpty(), "a table has columns");
    for (int p : table.primaryIndex)
        fuzz::check(p >= 0 && p < table.columns.size(), "the primary index names columns of the table");

    expectSame(table, table.createText, "the stored text parses back to the same table");
    expectSame(table, table.canonicalCreateText(table.name), "the canonical text parses back to the same table");

    tddb::Database db;
    fuzz::check(!db.open(fuzz::freshDatabase()), "the database opens");
    tddb::TableDef created;
    if (db.createTable(text, &created))
        return 0;   // a name the database refuses (its own catalog, an existing table)
    QString shown;
    fuzz::check(!db.showTable(created.name, &shown), "a created table is shown", db.lastError().message);
    expectSame(table, shown, "SHOW TABLE's text parses back to the same table");
    tddb::TableDef stored;
    fuzz::check(!db.table(created.name, &stored), "a created table is in the catalog", db.lastError().message);
    // The catalog names a table with its database: the logged-on user's own when the text names none.
    tddb::TableDef expected = table;
    if (!expected.name.contains(QLatin1Char('.')))
        expected.name = QLatin1String(fuzz::dbUser) + QLatin1Char('.') + expected.name;
    fuzz::check(describe(stored) == describe(expected), "the catalog holds the table as parsed",
                describe(expected) + QStringLiteral("\n") + describe(stored));
    return 0;
}
