// The local database: the CREATE TABLE parser, users and their stored passwords, the Teradata-like errors,
// and the guard that keeps outside SQL away from the catalog.

#include "standinsfixture.h"

#include "standins/tddb/tdpassword.h"

#include <sqlite3.h>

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

// Every user has a database of its name; CREATE DATABASE makes more; an unqualified name is in the
// session's default database (the user's, or the one DATABASE chose); `db.t` names a table of another
// database everywhere a table is named; a database that does not exist is 3802.
TEST_F(TdDatabaseTest, DatabasesKeepTablesOfTheSameNameApart)
{
    tddb::Database db;
    ASSERT_FALSE(db.open(dbPath));
    ASSERT_FALSE(db.addUser(QStringLiteral("clerk"), "pw"));
    ASSERT_FALSE(db.checkLogon(QString::fromLatin1(testUser), testPassword));
    ASSERT_FALSE(db.execute(QStringLiteral("CREATE DATABASE sales FROM loader AS PERM = 1e9;"
                                           "CREATE TABLE t (id INTEGER, who VARCHAR(9)); INSERT INTO t VALUES (1, 'loader');"
                                           "CREATE TABLE clerk.t (id INTEGER, who VARCHAR(9)); INSERT INTO clerk.t VALUES (2, 'clerk');"
                                           "DATABASE Sales; CREATE TABLE t (id INTEGER, who VARCHAR(9)); INSERT INTO t VALUES (3, 'sales')")))
        << db.lastError().failureLine().toStdString();
    ASSERT_FALSE(db.execute(QStringLiteral("DATABASE loader")));

    struct Query
    {
        const char *sql;
        const char *rows; // the first column of every row, joined by ','
    } queries[] = {
        {"SEL id FROM t", "1"},
        {"SEL id FROM loader.t", "1"},
        {"SEL id FROM clerk.t", "2"},
        {"SEL t.id FROM sales.t", "3"},
        {"SEL s.id FROM sales.t s WHERE s.who = 'sales'", "3"},
        {"SEL a.id FROM t a, clerk.t AS b WHERE a.id < b.id", "1"},
        {"SEL t.id FROM t JOIN sales.t AS s ON s.id > t.id", "1"},
        {"SEL id FROM sales.t WHERE id IN (SELECT id + 2 FROM t)", "3"},
        {"SEL COUNT(*) FROM t WHERE who = 'from sales.t'", "0"},
    };
    for (const Query &q : queries) {
        tddb::ResultSet rs;
        ASSERT_FALSE(db.execute(QString::fromLatin1(q.sql), &rs)) << q.sql << ": " << db.lastError().failureLine().toStdString();
        QStringList got;
        for (const QVariantList &row : rs.rows)
            got << row.at(0).toString();
        EXPECT_EQ(got.join(QLatin1Char(',')), QString::fromLatin1(q.rows)) << q.sql;
    }

    // Changes and definitions reach the table of the database named.
    ASSERT_FALSE(db.execute(QStringLiteral("UPDATE sales.t SET who = 'moved' WHERE t.id = 3; DELETE FROM clerk.t WHERE t.id = 2")));
    tddb::ResultSet rs;
    ASSERT_FALSE(db.tableRows(QStringLiteral("SALES.T"), &rs));
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.rows.at(0).at(1).toString(), QStringLiteral("moved"));
    EXPECT_EQ(db.rowCount(QStringLiteral("clerk.t")), 0);
    QString text;
    ASSERT_FALSE(db.showTable(QStringLiteral("sales.t"), &text));
    EXPECT_EQ(text, QStringLiteral("CREATE TABLE t (id INTEGER, who VARCHAR(9))"));
    ASSERT_FALSE(db.execute(QStringLiteral("HELP TABLE clerk.t"), &rs));
    EXPECT_EQ(rs.rows.size(), 2);
    EXPECT_EQ(db.tableNames(), (QStringList{"clerk.t", "loader.t", "sales.t"}));
    EXPECT_EQ(db.tableNames(QStringLiteral("sales")), (QStringList{"t"}));

    const QString missing = QStringLiteral("*** Failure 3802 Database 'nowhere' does not exist.");
    for (const char *sql : {"SEL * FROM nowhere.t", "CREATE TABLE nowhere.t (a INTEGER)", "DROP TABLE nowhere.t",
                            "SHOW TABLE nowhere.t", "INSERT INTO nowhere.t VALUES (1)", "DATABASE nowhere"}) {
        EXPECT_TRUE(db.execute(QString::fromLatin1(sql))) << sql;
        EXPECT_EQ(db.lastError().failureLine(), missing) << sql;
    }
    EXPECT_TRUE(db.execute(QStringLiteral("SEL * FROM sales.nope")));
    EXPECT_EQ(db.lastError().failureLine(), QStringLiteral("*** Failure 3807 Object 'sales.nope' does not exist."));
    EXPECT_TRUE(db.execute(QStringLiteral("CREATE DATABASE clerk")));
    EXPECT_EQ(db.lastError().code, tddb::UserExists);
    EXPECT_TRUE(db.addUser(QStringLiteral("sales"), "pw")) << "a user cannot take a database's name";
}

// A file from before databases: its tables (and a paused load's locks) move into the first user's
// database, with their rows.
TEST_F(TdDatabaseTest, TablesOfAnOlderFileMoveIntoTheFirstUsersDatabase)
{
    {
        tddb::Database db;
        ASSERT_FALSE(db.open(dbPath));
        ASSERT_FALSE(db.execute(QStringLiteral("CREATE TABLE old_t (a INTEGER); INSERT INTO old_t VALUES (7)")));
        // Back to the older form: bare stored names, no table of databases.
        for (const char *sql : {"ALTER TABLE \"loader.old_t\" RENAME TO old_t", "UPDATE ombrix_td_tables SET name = 'old_t'",
                                "INSERT INTO ombrix_td_loads(name, target, error1, error2, user) VALUES ('old_t', 'old_t', 'e1', 'e2', 'loader')",
                                "DROP TABLE ombrix_td_databases"})
            ASSERT_EQ(sqlite3_exec(db.handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    tddb::Database db;
    ASSERT_FALSE(db.open(dbPath)) << db.lastError().failureLine().toStdString();
    EXPECT_EQ(db.tableNames(), (QStringList{"loader.old_t"}));
    tddb::LoadLock lock;
    ASSERT_TRUE(db.loadHolding(QStringLiteral("old_t"), &lock));
    EXPECT_EQ(lock.errorTable1, QStringLiteral("loader.e1"));
    ASSERT_FALSE(db.releaseLoad(lock.target));
    EXPECT_EQ(db.rowCount(QStringLiteral("old_t")), 1);
}
