#include "panelfixture.h"
#include "toolenv.h"

#include "teradata_ui/columnsizemodel.h"
#include "teradata_ui/optimizerowsizetool.h"
#include "teradata/rowsizeoptimizer.h"
#include "standins/tddb/tddatabase.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

const QString retrieveTitle = QStringLiteral("Retrieve \"Create Table\" Statement");
const QString optimizeTitle = QStringLiteral("Optimize Row size");

void addLink(GlobalParameters &gp)
{
    ConnectionDef link;
    link.name = QStringLiteral("warehouse");
    link.kind = 0;
    link.link = QString::fromLatin1(toolenv::dataSource);
    link.login = QString::fromLatin1(toolenv::user);
    link.password = QString::fromLatin1(toolenv::password);
    link.hasPass = true;
    gp.odbcConnections.append(link);
}

// A panel whose graph has the stand-in link, built after the link exists so the combo offers it.
struct ToolPanel : PanelFixture
{
    explicit ToolPanel(const std::function<void(TeradataWriterSettings &)> &setup = {})
        : PanelFixture([&](TeradataWriterSettings &s) {
              addLink(gp);
              s.tdPID = QString::fromLatin1(toolenv::tdpid);
              s.login = QString::fromLatin1(toolenv::user);
              s.password = QString::fromLatin1(toolenv::password);
              s.fastLoadPath = toolenv::fastLoadPath();
              if (setup)
                  setup(s);
          })
    {
    }
    void click(const char *button) { QTest::mouseClick(reveal(button), Qt::LeftButton); }
};

QString storedStatement(const QString &table)
{
    tddb::Database db;
    QString text;
    if (db.open(toolenv::databaseFile()) || db.showTable(table, &text))
        return QStringLiteral("<no such table>");
    return text;
}

const Def *definition(const TeradataWriterSettings &s, const QString &name)
{
    for (const Def &d : s.Definitions)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

} // namespace

TEST(RetrieveCreateTable, FetchesTheStoredStatementOfTheTypedTable)
{
    ToolPanel p;
    auto *table = p.reveal("leTable");
    table->setFocus();
    QTest::keyClicks(table, toolenv::existingTable);   // typed, not yet committed
    MessageBoxAnswerer answers;
    p.click("pbRetrieveCreate");
    ASSERT_EQ(answers.texts, QStringList{"Retrieve \"Create Table\" Statement Ok"});
    EXPECT_EQ(answers.titles.first(), retrieveTitle);
    EXPECT_EQ(p.action->settings.tableName, "SALES");
    // Teradata answers SHOW TABLE with the statement and its final semicolon.
    EXPECT_EQ(p.action->settings.CreateTable, storedStatement("SALES") + QLatin1Char(';'));
    EXPECT_TRUE(p.action->settings.CreateTable.startsWith("CREATE MULTISET TABLE SALES"));
    EXPECT_EQ(p.find<QPlainTextEdit>("pteCreateTable")->toPlainText(), p.action->settings.CreateTable);
}

TEST(RetrieveCreateTable, ReportsEachFailureInItsBox)
{
    struct Case
    {
        QString table;
        bool withLink;
        QString message;
    };
    const std::vector<Case> cases = {
        {"   ", true, "ERROR: No table name?."},
        {"SALES", false, "ERROR: Cannot initialize ODBC"},
        {"NO_SUCH_TABLE", true, "ERROR executing statement: check log window."},
    };
    for (const Case &c : cases) {
        std::unique_ptr<PanelFixture> panel;
        if (c.withLink)
            panel = std::make_unique<ToolPanel>([&](TeradataWriterSettings &s) { s.tableName = c.table; });
        else
            panel = std::make_unique<PanelFixture>([&](TeradataWriterSettings &s) { s.tableName = c.table; });
        QStringList log;
        MainUI::setLogSink([&](int, const QString &text) { log << text; });
        MessageBoxAnswerer answers;
        QTest::mouseClick(panel->reveal("pbRetrieveCreate"), Qt::LeftButton);
        MainUI::setLogSink({});
        EXPECT_EQ(answers.texts, QStringList{c.message}) << c.table.toStdString();
        EXPECT_TRUE(panel->action->settings.CreateTable.isEmpty());
        const QString logged = log.join('\n');
        if (c.table == "NO_SUCH_TABLE") {
            EXPECT_TRUE(logged.contains("ODBC Error 'ExecDirect':State:42S02")) << logged.toStdString();
        }
        if (!c.withLink) {
            EXPECT_TRUE(logged.contains("is undefined")) << logged.toStdString();
        }
    }
}

TEST(OptimizeRowSize, SizesEveryColumnOfAnExistingTable)
{
    ToolPanel p([](TeradataWriterSettings &s) {
        s.tableName = QStringLiteral("\"SALES\"");   // asked for without its quotes
        s.Definitions.append(Def{"REGION", 1000, 0});
    });
    MessageBoxAnswerer answers;
    p.click("pbOptimize");
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();
    const TeradataWriterSettings &s = p.action->settings;
    struct Expected
    {
        const char *name;
        int len;
        int t;
    };
    for (const Expected &e : std::vector<Expected>{{"id", 4, Def::Integer},
                                                   {"REGION", 3, Def::String},
                                                   {"customer", 40, Def::VarChar},
                                                   {"amount", 14, Def::Decimal},
                                                   {"qty", 2, Def::SmallInt},
                                                   {"flag", 1, Def::ByteInt},
                                                   {"big", 8, Def::BigInt},
                                                   {"price", 8, Def::Float}}) {
        const Def *d = definition(s, e.name);
        ASSERT_NE(d, nullptr) << e.name;
        EXPECT_EQ(d->len, e.len) << e.name;
        EXPECT_EQ(d->t, e.t) << e.name;
    }
    EXPECT_EQ(s.Definitions.first().name, "REGION");   // updated in place, keeping its letter case
    EXPECT_EQ(s.Definitions.size(), 8);
    EXPECT_EQ(p.panel->columnSizeModel()->rowCount(), 8);
    EXPECT_EQ(MainUI::documentModifiedCount(), 0);
}

TEST(OptimizeRowSize, CreatesAMissingTableFromItsStatement)
{
    ToolPanel p([](TeradataWriterSettings &s) {
        s.tableName = QStringLiteral("FRESH_T");
        s.CreateTable = QStringLiteral("  CREATE TABLE FRESH_T (k INTEGER, label VARCHAR(12))  ");
    });
    MessageBoxAnswerer answers;
    p.click("pbOptimize");
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();
    ASSERT_NE(definition(p.action->settings, "label"), nullptr);
    EXPECT_EQ(definition(p.action->settings, "label")->len, 12);
    EXPECT_EQ(definition(p.action->settings, "k")->t, Def::Integer);
    EXPECT_TRUE(storedStatement("FRESH_T").contains("FRESH_T"));   // the table stays
}

TEST(OptimizeRowSize, ReportsEachFailureInItsBox)
{
    QTemporaryDir dir;
    const QString notExecutable = dir.filePath("fastload-not-executable");
    QFile f(notExecutable);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a program");
    f.close();

    struct Case
    {
        QString path;
        QString create;
        QStringList messages;
        QString table = QStringLiteral("GHOST");
        QString password = QString::fromLatin1(toolenv::password);
    };
    const std::vector<Case> cases = {
        {dir.filePath("missing"), {}, {"Cannot find \"Fastload.exe\". Check your path."}},
        {notExecutable, {}, {"Could not start \"Fastload.exe\". Check your path."}},
        // A program that answers without any layout listing.
        {"/bin/echo", {}, {"Could not retrieve data from table \"GHOST\"(2): Check your Create Table command."}},
        // The fixed text, then the database's reason on a second line.
        {toolenv::fastLoadPath(), "CREATE TABLE OTHER_T (a INTEGER)",
         {"Could not retrieve data from table \"GHOST\"(1): Check your Create Table command.\n"
          "RDBMS error 3807: Object 'GHOST' does not exist."}},
        {toolenv::fastLoadPath(), "CREATE TABLE GHOST (a FOO)",
         {"Could not retrieve data from table \"GHOST\"(1): Check your Create Table command.\n"
          "RDBMS error 3706: Syntax error: bad or unsupported data type for column 'a' near 'FOO'."}},
        // A refused logon says so, without the LOGON line or the password.
        {toolenv::fastLoadPath(), {},
         {"Could not retrieve data from table \"SALES\"(2): Check your Create Table command.\n"
          "RDBMS error 8017: The UserId, Password or Account is invalid."},
         QStringLiteral("SALES"), QStringLiteral("Wrong-Secret-9")},
        // A placeholder-like text in the name is shown as typed.
        {"/bin/echo", {}, {"Could not retrieve data from table \"GH%1OST\"(2): Check your Create Table command."},
         QStringLiteral("GH%1OST")},
    };
    for (const Case &c : cases) {
        ToolPanel p([&](TeradataWriterSettings &s) {
            s.fastLoadPath = c.path;
            s.tableName = c.table;
            s.CreateTable = c.create;
            s.password = c.password;
        });
        MessageBoxAnswerer answers;
        p.click("pbOptimize");
        EXPECT_EQ(answers.texts, c.messages) << c.path.toStdString() << " " << answers.texts.join('|').toStdString();
        EXPECT_FALSE(answers.texts.join('|').contains(c.password));
        EXPECT_FALSE(answers.texts.join('|').contains("logon", Qt::CaseInsensitive));
        for (const QString &t : std::as_const(answers.titles))
            EXPECT_EQ(t, optimizeTitle);
        EXPECT_TRUE(p.action->settings.Definitions.isEmpty());
    }
}

TEST(OptimizeRowSize, ShortLayoutLinesFallBackToStringAndZero)
{
    const QString listing = QStringLiteral(" show;\r\n") +
                            QStringLiteral("     a").leftJustified(59, ' ') + QStringLiteral("     12") +
                            QStringLiteral("\r\n") + QStringLiteral("     b") + QStringLiteral("\r\n   \r\n") +
                            QStringLiteral("     TOTAL RECORD LENGTH = 12\r\n     ignored") +
                            QString(70, ' ') + QStringLiteral("\r\n");
    QVector<Def> defs;
    applyShowListing(listing, 8, defs);
    ASSERT_EQ(defs.size(), 2);
    EXPECT_EQ(defs[0].name, "a");
    EXPECT_EQ(defs[0].len, 12);
    EXPECT_EQ(defs[0].t, Def::String);
    EXPECT_EQ(defs[1].len, 0);
}

namespace {

// One line of FastLoad's "show" listing: the name in the 38 name columns (a longer one runs on and
// moves the rest), the position, the size in 59-65 and the type word from 66.
QString layoutLine(const QString &name, int position, int size, const QString &type)
{
    const QString shown = name.size() <= 33 ? QStringLiteral("     ") + name : name;
    return shown.leftJustified(38, ' ') + QStringLiteral("%1").arg(position, 10) + QString(11, ' ') +
           QStringLiteral("%1 ").arg(size, 6) + type;
}

} // namespace

TEST(OptimizeRowSize, EveryShowLineGivesItsColumnsSizeAndType)
{
    const QString name38 = QStringLiteral("abcdefghij").repeated(4).left(38);
    const QString name41 = QStringLiteral("abcdefghij").repeated(5).left(41);
    struct Case
    {
        QString name;
        int size;
        QString type;
        QString expectedName;
        int len;
        int t;
    };
    const std::vector<Case> cases = {
        {"i", 4, "INTEGER", "i", 4, Def::Integer},
        {"d", 10, "DATE", "d", 10, Def::String},        // a date is loaded from its text
        {"d4", 4, "DATE", "d4", 10, Def::String},       // ... in a field that holds "2024-01-31"
        {"n", 12, "DECIMAL(10,2)", "n", 12, Def::Decimal},
        {"tm", 8, "TIME", "tm", 8, Def::String},
        {"ts", 26, "TIMESTAMP(6)", "ts", 26, Def::String},
        {"c", 5, "CHAR", "c", 5, Def::String},
        {"v", 20, "VARCHAR", "v", 20, Def::VarChar},   // CHAR keeps STRING
        {"bi", 1, "BYTEINT", "bi", 1, Def::ByteInt},
        {"si", 2, "SMALLINT", "si", 2, Def::SmallInt},
        {"bg", 8, "BIGINT", "bg", 8, Def::BigInt},
        {"f", 8, "FLOAT", "f", 8, Def::Float},
        {"by", 4, "BYTE", "by", 4, Def::String},        // BYTE(n) is not a BYTEINT
        {"vb", 8, "VARBYTE", "vb", 8, Def::String},
        {"st", 16, "ST_GEOMETRY", "st", 16, Def::String},   // "S" without "M" is no SMALLINT
        {"b2", 1, "BY", "b2", 1, Def::ByteInt},              // the line ends after "BY": a BYTEINT
        {name38, 7, "DECIMAL(5,0)", name38, 7, Def::Decimal},
        {name41, 10, "DATE", name41.left(38), 10, Def::String},   // cut at 38, size and type of its line
        {name41 + "x", 2, "SMALLINT", (name41 + "x").left(38), 2, Def::SmallInt},
    };
    for (const Case &c : cases) {
        const QString listing = QStringLiteral("0003 show;\r\n") + layoutLine(c.name, 1, c.size, c.type) +
                                QStringLiteral("\r\n     TOTAL RECORD LENGTH = 1\r\n");
        QVector<Def> defs;
        applyShowListing(listing, listing.indexOf(" show;\r\n") + 8, defs);
        ASSERT_EQ(defs.size(), 1) << c.type.toStdString();
        EXPECT_EQ(defs[0].name, c.expectedName);
        EXPECT_EQ(defs[0].len, c.len) << c.name.toStdString() << " " << c.type.toStdString();
        EXPECT_EQ(defs[0].t, c.t) << c.name.toStdString() << " " << c.type.toStdString();
    }

    // A long name whose line does not end in "<position> <size> <type>" is skipped with a level-2 note.
    QStringList log;
    MainUI::setLogSink([&](int level, const QString &text) { log << QStringLiteral("[%1] %2").arg(level).arg(text); });
    QVector<Def> defs{Def{name41.left(38), 33, Def::Integer}};
    applyShowListing(name41 + QStringLiteral(" holds a value FastLoad could not lay out\r\n"), 0, defs);
    MainUI::setLogSink({});
    ASSERT_EQ(defs.size(), 1);
    EXPECT_EQ(defs[0].len, 33);   // left as it was
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("[2] ")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(name41.left(38))) << log[0].toStdString();
}

TEST(OptimizeRowSize, SizesATableOfEveryTypeWithLongNames)
{
    const QString name38 = QStringLiteral("c38_").leftJustified(38, 'x');
    const QString name41 = QStringLiteral("c41_").leftJustified(41, 'y');
    {
        tddb::Database db;
        ASSERT_FALSE(db.open(toolenv::databaseFile()));
        ASSERT_FALSE(db.createTable(QStringLiteral("CREATE TABLE ALLTYPES (i INTEGER, d DATE, n DECIMAL(10,2), "
                                                   "c CHAR(5), v VARCHAR(20), f FLOAT, bi BYTEINT, si SMALLINT, "
                                                   "bg BIGINT, vb VARBYTE(8), tm TIME, ts TIMESTAMP(6), "
                                                   "by BYTE(4), %1 INTEGER, %2 DATE)")
                                        .arg(name38, name41)));
    }
    ToolPanel p([](TeradataWriterSettings &s) { s.tableName = QStringLiteral("ALLTYPES"); });
    MessageBoxAnswerer answers;
    p.click("pbOptimize");
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();
    struct Expected
    {
        QString name;
        int len;
        int t;
    };
    const std::vector<Expected> expected = {
        {"i", 4, Def::Integer},     {"d", 10, Def::String},  {"n", 12, Def::Decimal}, {"c", 5, Def::String},
        {"v", 20, Def::VarChar},    {"f", 8, Def::Float},    {"bi", 1, Def::ByteInt}, {"si", 2, Def::SmallInt},
        {"bg", 8, Def::BigInt},     {"vb", 8, Def::String},  {"tm", 15, Def::String}, {"ts", 26, Def::String},
        {"by", 4, Def::String},     {name38, 4, Def::Integer},
        {name41.left(38), 10, Def::String},
    };
    const TeradataWriterSettings &s = p.action->settings;
    ASSERT_EQ(s.Definitions.size(), qsizetype(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(s.Definitions[qsizetype(k)].name, expected[k].name);
        EXPECT_EQ(s.Definitions[qsizetype(k)].len, expected[k].len) << expected[k].name.toStdString();
        EXPECT_EQ(s.Definitions[qsizetype(k)].t, expected[k].t) << expected[k].name.toStdString();
    }
}

TEST(CheckButton, ShowsTheFindingsInOneBoxAndChangesNothing)
{
    const auto databaseBytes = [] {
        QFile f(toolenv::databaseFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    struct Case
    {
        QString password;
        QStringList lines;
    };
    const std::vector<Case> cases = {
        {QString::fromLatin1(toolenv::password),
         {"Logon: tdtools/loader accepted", "Table SALES: exists", "Record and rows: not looked at here (no rows of the source)"}},
        {QStringLiteral("not the password"),
         {"Problem: Logon: tdtools/loader was refused: RDBMS error 8017", "Table: not looked at, since FastLoad did not log on"}},
    };
    for (const Case &c : cases) {
        ToolPanel p([&](TeradataWriterSettings &s) {
            s.tableName = QString::fromLatin1(toolenv::existingTable);
            s.CreateTable = toolenv::salesCreateText();
            s.password = c.password;
        });
        const QByteArray before = databaseBytes();
        MessageBoxAnswerer answers;
        p.click("pbCheck");
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_EQ(answers.titles.first(), QStringLiteral("Check"));
        for (const QString &line : c.lines)
            EXPECT_TRUE(answers.texts.first().contains(line)) << answers.texts.first().toStdString();
        EXPECT_FALSE(answers.texts.first().contains(c.password));
        EXPECT_EQ(databaseBytes(), before);
    }
}
