// The local database: the CREATE TABLE parser, users and their stored passwords, the Teradata-like errors,
// and the guard that keeps outside SQL away from the catalog.

#include "standinsfixture.h"

#include "standins/tddb/tdpassword.h"

class TdDatabaseTest : public StandinsTest
{};

TEST(TdSchemaTest, ParsesTheCreateTableFormsTheProductUses)
{
    struct Case
    {
        const char *text;
        const char *columns; // name:type, ...
        const char *primaryIndex;
        bool unique;
        bool multiset;
    } cases[] = {
        {"CREATE TABLE t (a INTEGER, b VARCHAR(20))", "a:INTEGER b:VARCHAR(20)", "a", false, false},
        {"create multiset table db1.\"My T\", NO FALLBACK, NO BEFORE JOURNAL, CHECKSUM = DEFAULT\n"
         "  (\"Id\" BIGINT NOT NULL, c CHAR(5) CHARACTER SET LATIN NOT CASESPECIFIC, d DECIMAL(12,2) FORMAT '9.99',\n"
         "   e DATE FORMAT 'YYYY-MM-DD', f FLOAT, g BYTEINT, h SMALLINT COMPRESS (0, 1))\n"
         "UNIQUE PRIMARY INDEX ( Id, g );",
         "Id:BIGINT c:CHAR(5) d:DECIMAL(12,2) e:DATE f:FLOAT g:BYTEINT h:SMALLINT", "Id g", true, true},
        {"CREATE SET TABLE x (k INT, v CHARACTER, PRIMARY KEY (v))", "k:INTEGER v:CHAR(1)", "v", true, false},
        {"CT y (n NUMERIC, -- a comment\n m DOUBLE PRECISION) NO PRIMARY INDEX", "n:DECIMAL(5,0) m:FLOAT", "", false, false},
    };
    for (const Case &c : cases) {
        tddb::TableDef t;
        tddb::TdError e;
        ASSERT_FALSE(tddb::parseCreateTable(QString::fromLatin1(c.text), &t, &e)) << c.text << e.message.toStdString();
        QStringList cols, pi;
        for (const tddb::ColumnDef &col : t.columns)
            cols << col.name + QLatin1Char(':') + col.typeText();
        for (int p : t.primaryIndex)
            pi << t.columns.at(p).name;
        EXPECT_EQ(cols.join(QLatin1Char(' ')), QLatin1String(c.columns)) << c.text;
        EXPECT_EQ(pi.join(QLatin1Char(' ')), QLatin1String(c.primaryIndex)) << c.text;
        EXPECT_EQ(t.uniquePrimaryIndex, c.unique) << c.text;
        EXPECT_EQ(t.multiset, c.multiset) << c.text;
    }
    tddb::TableDef t;
    tddb::TdError e;
    ASSERT_FALSE(tddb::parseCreateTable(QString::fromLatin1(cases[1].text), &t, &e));
    EXPECT_EQ(t.name, QStringLiteral("db1.My T"));
    EXPECT_TRUE(t.columns.at(0).notNull);
    EXPECT_EQ(t.columns.at(1).characterSet, QStringLiteral("LATIN"));
}

// The text written from a definition (error tables, tables made from a definition) is read back as the
// same columns, every attribute kept.
TEST(TdSchemaTest, CanonicalTextParsesBackToTheSameColumns)
{
    tddb::TableDef t;
    tddb::TdError e;
    ASSERT_FALSE(tddb::parseCreateTable(QStringLiteral("CREATE MULTISET TABLE t (a CHAR(3) CHARACTER SET UNICODE "
                                                       "CASESPECIFIC NOT NULL, b VARCHAR(5) CS, c INTEGER) "
                                                       "UNIQUE PRIMARY INDEX (c)"),
                                        &t, &e));
    tddb::TableDef back;
    const QString canonical = t.canonicalCreateText(QStringLiteral("t_e1"));
    ASSERT_FALSE(tddb::parseCreateTable(canonical, &back, &e)) << canonical.toStdString();
    ASSERT_EQ(back.columns.size(), t.columns.size());
    for (int i = 0; i < t.columns.size(); ++i) {
        const tddb::ColumnDef &a = t.columns.at(i), &b = back.columns.at(i);
        EXPECT_EQ(b.typeText(), a.typeText()) << i;
        EXPECT_EQ(b.caseSpecific, a.caseSpecific) << canonical.toStdString();
        EXPECT_EQ(b.notNull, a.notNull) << i;
        EXPECT_EQ(b.characterSet, a.characterSet) << i;
    }
    EXPECT_EQ(back.multiset, t.multiset);
    EXPECT_EQ(back.primaryIndex, t.primaryIndex);
    EXPECT_EQ(back.uniquePrimaryIndex, t.uniquePrimaryIndex);

    // A quoted name after CHARACTER SET is no set name: written back, it would turn into columns.
    ASSERT_FALSE(tddb::parseCreateTable(
        QStringLiteral("CREATE TABLE q (a VARCHAR(5) CHARACTER SET \"LATIN, b INTEGER\", c INTEGER)"), &t, &e));
    ASSERT_EQ(t.columns.size(), 2);
    EXPECT_TRUE(t.columns.at(0).characterSet.isEmpty());
    ASSERT_FALSE(tddb::parseCreateTable(t.canonicalCreateText(QStringLiteral("q")), &back, &e))
        << t.canonicalCreateText(QStringLiteral("q")).toStdString();
    EXPECT_EQ(back.columns.size(), 2);
}

TEST(TdSchemaTest, RefusesBrokenStatementsWithSyntaxError)
{
    for (const char *text : {"CREATE TABLE", "CREATE TABLE t", "CREATE TABLE t ()", "CREATE TABLE t (a BLOBBY)",
                             "CREATE TABLE t (a INTEGER, a INTEGER)", "CREATE TABLE t (a CHAR(0))",
                             "CREATE TABLE t (a INTEGER) PRIMARY INDEX (b)", "CREATE TABLE t (a INTEGER) junk",
                             "CREATE TABLE t (a DECIMAL(40,2))", "DROP TABLE t"}) {
        tddb::TableDef t;
        tddb::TdError e;
        EXPECT_TRUE(tddb::parseCreateTable(QString::fromLatin1(text), &t, &e)) << text;
        EXPECT_EQ(e.code, tddb::SyntaxError) << text;
    }
}

TEST(TdSchemaTest, SplitsStatementsOutsideQuotesAndComments)
{
    EXPECT_EQ(tddb::splitStatements(QStringLiteral("a;b 'x;y';\n/* c; */ d \"e;f\";;-- g;\nh")),
              (QStringList{"a", "b 'x;y'", "/* c; */ d \"e;f\"", "-- g;\nh"}));
}

TEST(TdPasswordTest, StoredFormIsASaltedHash)
{
    const tddb::PasswordHash a = tddb::hashPassword("pw", 1000);
    const tddb::PasswordHash b = tddb::hashPassword("pw", 1000);
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.hash, b.hash);
    EXPECT_TRUE(tddb::passwordMatches("pw", a));
    EXPECT_FALSE(tddb::passwordMatches("pW", a));
    EXPECT_FALSE(tddb::passwordMatches("", a));
}

TEST_F(TdDatabaseTest, LogonChecksUserAndPasswordAndKeepsNoClearText)
{
    tddb::Database db;
    ASSERT_FALSE(db.open(dbPath));
    EXPECT_FALSE(db.checkLogon(QStringLiteral("LOADER"), testPassword)) << "user names ignore letter case";
    EXPECT_TRUE(db.checkLogon(QString::fromLatin1(testUser), "S3CRET,PW"));
    EXPECT_EQ(db.lastError().code, tddb::LogonFailed);
    EXPECT_TRUE(db.checkLogon(QStringLiteral("ghost"), testPassword));
    EXPECT_EQ(db.lastError().code, tddb::LogonFailed);
    EXPECT_TRUE(db.addUser(QStringLiteral("Loader"), "x"));
    EXPECT_EQ(db.lastError().code, tddb::UserExists);
    EXPECT_FALSE(db.setPassword(QString::fromLatin1(testUser), "new one"));
    EXPECT_FALSE(db.checkLogon(QString::fromLatin1(testUser), "new one"));
    db.close();
    QFile f(dbPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("s3cret"));
    EXPECT_FALSE(bytes.contains("new one"));
}

TEST_F(TdDatabaseTest, StatementsAnswerLikeTeradata)
{
    tddb::Database db;
    ASSERT_FALSE(db.open(dbPath));
    const QString ddl = QStringLiteral("CREATE TABLE Sales, NO FALLBACK (id INTEGER, amount DECIMAL(8,2)) UNIQUE PRIMARY INDEX (id)");
    ASSERT_FALSE(db.execute(ddl + QStringLiteral(";")));
    tddb::ResultSet rs;
    ASSERT_FALSE(db.execute(QStringLiteral("SHOW TABLE sales;"), &rs));
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.rows.at(0).at(0).toString(), ddl + QLatin1Char(';'));
    ASSERT_FALSE(db.execute(QStringLiteral("INSERT INTO Sales VALUES (1, '2.50'); SEL * FROM sales"), &rs));
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.columnNames, (QStringList{"id", "amount"}));

    struct Case
    {
        const char *sql;
        int code;
    } cases[] = {
        {"SHOW TABLE nope", tddb::ObjectMissing},
        {"DROP TABLE nope", tddb::ObjectMissing},
        {"SELECT * FROM nope", tddb::ObjectMissing},
        {"SELEKT 1", tddb::SyntaxError},
        {"CREATE TABLE sales (a INTEGER)", tddb::TableExists},
        {"SELECT hash FROM ombrix_td_users", tddb::NoAccess},
        {"ATTACH DATABASE '/tmp/x' AS x", tddb::NoAccess},
        {"DELETE FROM ombrix_td_tables", tddb::NoAccess},
        {"CREATE TABLE ombrix_td_mine (a INTEGER)", tddb::SyntaxError},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(db.execute(QString::fromLatin1(c.sql))) << c.sql;
        EXPECT_EQ(db.lastError().code, c.code) << c.sql << " " << db.lastError().message.toStdString();
    }
    EXPECT_EQ(db.lastError().failureLine().left(19), QStringLiteral("*** Failure 3706 Sy"));
    EXPECT_FALSE(db.dropTable(QStringLiteral("SALES")));
    EXPECT_FALSE(db.tableExists(QStringLiteral("Sales")));
}

TEST_F(TdDatabaseTest, OpeningChecksTheFileAndTheTdpid)
{
    tddb::Database db;
    EXPECT_TRUE(db.open(path(QStringLiteral("missing.sqlite"))));
    EXPECT_EQ(db.lastError().code, tddb::LocalStorage);
    QFile other(path(QStringLiteral("other.sqlite")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a database at all, just text that is long enough to look like a header......");
    other.close();
    EXPECT_TRUE(db.open(other.fileName()));
    EXPECT_TRUE(tddb::fileForTdpid(QStringLiteral("../etc")).isEmpty());
    EXPECT_TRUE(tddb::fileForTdpid(QStringLiteral("a/b")).isEmpty());
    EXPECT_TRUE(tddb::fileForTdpid(QStringLiteral("Prod-1")).endsWith(QLatin1String("/prod-1.sqlite")));
}

// The canonical text the database writes for a table made from a definition (error tables) parses back
// to the same definition, whatever its names, character sets and index.
TEST_F(TdDatabaseTest, CanonicalTextParsesBackToTheSameTable)
{
    const char *texts[] = {
        "CREATE MULTISET TABLE t (a INTEGER, b VARCHAR(5)) NO PRIMARY INDEX",
        "CREATE SET TABLE \"my table\" (\"a\"\"b\" INTEGER NOT NULL, \"c d\" CHAR(3) CHARACTER SET latin CASESPECIFIC) UNIQUE PRIMARY INDEX (\"a\"\"b\")",
        "CREATE TABLE db1.t2 (x DECIMAL(38,30), y TIME(0), z TIMESTAMP(6), w BYTE(4), v VARBYTE(9), d DATE) PRIMARY INDEX (y, x)",
    };
    for (const char *text : texts) {
        tddb::TableDef first, again;
        tddb::TdError e;
        ASSERT_FALSE(tddb::parseCreateTable(QString::fromLatin1(text), &first, &e)) << text;
        const QString canonical = first.canonicalCreateText(first.name);
        ASSERT_FALSE(tddb::parseCreateTable(canonical, &again, &e)) << canonical.toStdString() << " " << e.message.toStdString();
        EXPECT_EQ(again.name, first.name) << text;
        EXPECT_EQ(again.multiset, first.multiset) << text;
        EXPECT_EQ(again.primaryIndex, first.primaryIndex) << text;
        EXPECT_EQ(again.uniquePrimaryIndex, first.uniquePrimaryIndex) << text;
        ASSERT_EQ(again.columns.size(), first.columns.size()) << text;
        for (int i = 0; i < first.columns.size(); ++i) {
            const tddb::ColumnDef &a = first.columns.at(i), &b = again.columns.at(i);
            EXPECT_EQ(b.name, a.name);
            EXPECT_EQ(b.typeText(), a.typeText());
            EXPECT_EQ(b.characterSet, a.characterSet);
            EXPECT_EQ(b.caseSpecific, a.caseSpecific);
            EXPECT_EQ(b.notNull, a.notNull);
        }
    }
}
