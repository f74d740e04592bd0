#include "panelfixture.h"
#include "toolenv.h"

#include "columnsizemodel.h"
#include "optimizerowsizetool.h"
#include "tddatabase.h"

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
                                                   {"customer", 40, Def::String},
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
    };
    const std::vector<Case> cases = {
        {dir.filePath("missing"), {}, {"Cannot find \"Fastload.exe\". Check your path."}},
        {notExecutable, {}, {"Could not start \"Fastload.exe\". Check your path."}},
        // A program that answers without any layout listing.
        {"/bin/echo", {}, {"Could not retrieve data from table \"GHOST\"(2): Check your Create Table command."}},
        {toolenv::fastLoadPath(), "CREATE TABLE OTHER_T (a INTEGER)",
         {"Could not retrieve data from table \"GHOST\"(1): Check your Create Table command."}},
        // A placeholder-like text in the name is shown as typed.
        {"/bin/echo", {}, {"Could not retrieve data from table \"GH%1OST\"(2): Check your Create Table command."},
         QStringLiteral("GH%1OST")},
    };
    for (const Case &c : cases) {
        ToolPanel p([&](TeradataWriterSettings &s) {
            s.fastLoadPath = c.path;
            s.tableName = c.table;
            s.CreateTable = c.create;
        });
        MessageBoxAnswerer answers;
        p.click("pbOptimize");
        EXPECT_EQ(answers.texts, c.messages) << c.path.toStdString();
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
