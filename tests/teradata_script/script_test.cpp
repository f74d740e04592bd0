// prepareRecordColumns and buildScript: the record columns, every refusal, and the filled script.
#include "teradata/encoders.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"
#include "teradatanames/reservedwords.h"
#include "teradata/scriptbuilder.h"
#include "teradata/teradatawriter.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class LogCapture
{
public:
    LogCapture()
    {
        MainUI::setLogLevel(0);
        MainUI::setLogSink([this](int level, const QString &text) { entries.append({level, text}); });
    }
    ~LogCapture() { MainUI::setLogSink({}); }
    QList<std::pair<int, QString>> entries;
};

struct Column
{
    QString name;
    int type;
};

OneRow inputRow(const std::vector<Column> &columns)
{
    OneRow row;
    row.setNumberOfColumns(int(columns.size()));
    for (int i = 0; i < int(columns.size()); ++i) {
        row.setColName(i, columns[size_t(i)].name);
        row.setMetaType(i, MetaInfo{columns[size_t(i)].type, -1});
    }
    return row;
}

const QString kModule = QStringLiteral("/opt/ombrix/OmbrixTeradata.so");
const QString kWindow = QStringLiteral("OmbrixTeradata_8812412384_3");
constexpr quint32 kWindowSize = 1048576;

class ScriptTest : public ::testing::Test
{
protected:
    ScriptTest() : w(XMLNode::emptyNode(), nullptr)
    {
        w.settings.tableName = QStringLiteral("SALES");
        w.settings.password = QStringLiteral("s3cret!");
        w.settings.Definitions = {Def{QStringLiteral("id"), 4, Def::Integer}, Def{QStringLiteral("name"), 20, Def::String}};
    }

    // Prepares the columns of `row` and builds the script; fails the test on a refusal.
    QString script(const OneRow &row)
    {
        RecordColumnLists lists;
        QString error;
        EXPECT_FALSE(prepareRecordColumns(w, row, lists, &error)) << error.toStdString();
        return buildScript(w, lists, kModule, kWindow, kWindowSize);
    }

    QString refusal(const OneRow &row)
    {
        RecordColumnLists lists;
        QString error;
        EXPECT_TRUE(prepareRecordColumns(w, row, lists, &error));
        return error;
    }

    TeradataWriter w;
};

TEST_F(ScriptTest, SalesExampleWithTheDefaultTemplate)
{
    LogCapture log;
    const QString text = script(inputRow({{"id", MetaInfo::Key}, {"name", MetaInfo::Text}}));
    const QString expected = QStringLiteral(
        "sessions * 1;\n"
        "logon 127.0.0.1/tduser,s3cret!;\n"
        "NOTIFY HIGH EXIT /opt/ombrix/OmbrixTeradata.so TEXT \"1048576 OmbrixTeradata_8812412384_3\";\n\n"
        "DROP TABLE SALES_Ombrix_error_1;\n"
        "DROP TABLE SALES_Ombrix_error_2;\n"
        "DROP TABLE SALES;\n"
        ";\n\n"
        "set record formatted trim trailing;\n"
        "define C1(INTEGER),C2(CHAR(20)) inmod=/opt/ombrix/OmbrixTeradata.so;\n\n"
        "begin loading SALES errorfiles SALES_Ombrix_error_1, SALES_Ombrix_error_2 NODROP INDICATORS;\n"
        "insert into SALES (\"id\",\"name\") values (:C1,:C2);\n\n"
        "end loading;\n"
        "logoff;\n");
    EXPECT_EQ(text.toStdString(), expected.toStdString());

    EXPECT_EQ(w.run.indicatorBytes, 1);
    EXPECT_EQ(w.run.recordLength, 25);
    EXPECT_EQ(w.run.sourceColumns, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(w.run.encoders, (std::vector<ColumnEncoder>{encodeKeyInteger, encodeTextChar}));
    EXPECT_EQ(w.run.columnNames, (QVector<QString>{QStringLiteral("id"), QStringLiteral("name")}));
    ASSERT_EQ(log.entries.size(), 1);   // outputScript is off: only the record length
    EXPECT_EQ(log.entries[0], std::make_pair(4, QStringLiteral("FastLoad: RowSize=25 Bytes")));
}

TEST_F(ScriptTest, SelectedColumnsInTheirOwnOrder)
{
    w.settings.writeAllColumns = false;
    w.settings.Columns = {QStringLiteral("name"), QStringLiteral("price")};
    w.settings.Script = QStringLiteral("<Defines>|<Insert>");
    const QString text = script(inputRow({{"id", MetaInfo::Key}, {"price", MetaInfo::Float}, {"name", MetaInfo::Text}}));
    EXPECT_EQ(text, QStringLiteral("define C1(CHAR(20)),C2(FLOAT) inmod=/opt/ombrix/OmbrixTeradata.so;\n|"
                                   "insert into SALES (\"name\",\"price\") values (:C1,:C2);\n"));
    EXPECT_EQ(w.run.sourceColumns, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(w.run.recordLength, 1 + 20 + 8);
}

// A VARCHAR column is defined with its width and takes its two length bytes and that width in the record.
TEST_F(ScriptTest, VarCharFieldDefinedWithItsWidth)
{
    w.settings.Definitions = {Def{QStringLiteral("id"), 4, Def::Integer}, Def{QStringLiteral("name"), 20, Def::VarChar},
                              Def{QStringLiteral("note"), 64000, Def::VarChar}};
    w.settings.Script = QStringLiteral("<Defines>");
    const QString text =
        script(inputRow({{"id", MetaInfo::Key}, {"name", MetaInfo::Text}, {"city", MetaInfo::Text}, {"note", MetaInfo::Text}}));
    EXPECT_EQ(text, QStringLiteral("define C1(INTEGER),C2(VARCHAR(20)),C3(CHAR(1000)),C4(VARCHAR(64000)) "
                                   "inmod=/opt/ombrix/OmbrixTeradata.so;\n"));
    EXPECT_EQ(w.run.recordLength, 1 + 4 + (2 + 20) + 1000 + (2 + 64000));
    EXPECT_EQ(w.run.fieldWidths, (std::vector<int32_t>{4, 20, 1000, 64000}));
}

TEST_F(ScriptTest, IndicatorBytesPerEightColumns)
{
    for (int n : {1, 8, 9, 16, 17}) {
        SCOPED_TRACE(n);
        std::vector<Column> columns;
        for (int i = 0; i < n; ++i)
            columns.push_back({QStringLiteral("k%1").arg(i), MetaInfo::Key});
        const OneRow row = inputRow(columns);
        RecordColumnLists lists;
        QString error;
        ASSERT_FALSE(prepareRecordColumns(w, row, lists, &error));
        EXPECT_EQ(w.run.indicatorBytes, (n + 7) / 8);
        EXPECT_EQ(w.run.recordLength, (n + 7) / 8 + 8 * n);
    }
}

TEST_F(ScriptTest, RefusedColumns)
{
    struct RefusalCase
    {
        const char *label;
        QStringList columns;   // the Columns setting (writeAllColumns off)
        bool checkColumnNames;
        QString message;
    };
    const QString special = QStringLiteral(
        "TeradataWriter Error: Cannot insert column '%2' because it contains a special character ('%1') that "
        "might not be supported by Teradata.");
    const QString number = QStringLiteral(
        "TeradataWriter Error: Cannot insert column '%1' because it starts with a number: This is not supported by "
        "Teradata.");
    const QString reserved =
        QStringLiteral("TeradataWriter Error: Cannot insert column '%1' because it is a Reserved Teradata Keyword.");
    const QString width =
        QStringLiteral("TeradataWriter Error: Cannot insert column '%1' because its declared width (%2) is below 1 byte.");
    const std::vector<RefusalCase> cases = {
        {"no name", {"id", ""}, true, QStringLiteral("TeradataWriter Error: One column has no name?")},
        {"special character nearest the end", {"a-b c"}, true, special.arg(QStringLiteral(" "), QStringLiteral("a-b c"))},
        {"special before number", {"1-x"}, true, special.arg(QStringLiteral("-"), QStringLiteral("1-x"))},
        {"non-ascii letter", {QStringLiteral("caf\u00E9")}, true,
         special.arg(QStringLiteral("\u00E9"), QStringLiteral("caf\u00E9"))},
        {"whole surrogate pair named", {QStringLiteral("a\U0001F600")}, true,
         special.arg(QStringLiteral("\U0001F600"), QStringLiteral("a\U0001F600"))},
        {"1st, checks on", {"1st"}, true, number.arg(QStringLiteral("1st"))},
        {"1st, checks off", {"1st"}, false, number.arg(QStringLiteral("1st"))},
        {"leading full stop", {".x"}, true, number.arg(QStringLiteral(".x"))},
        {"leading space, checks off", {" x"}, false, number.arg(QStringLiteral(" x"))},
        {"leading comma, checks off", {",x"}, false, number.arg(QStringLiteral(",x"))},
        {"select", {"select"}, true, reserved.arg(QStringLiteral("select"))},
        {"SeLeCt", {"SeLeCt"}, false, reserved.arg(QStringLiteral("SeLeCt"))},
        {"zeroifnull", {"ZeroIfNull"}, true, reserved.arg(QStringLiteral("ZeroIfNull"))},
        {"missing input column", {"id", "nosuch"}, true,
         QStringLiteral("FastLoad: Error: cannot find column 'nosuch' to insert\n")},
        {"first bad column in record order", {"id", "user", "1x"}, true, reserved.arg(QStringLiteral("user"))},
        {"CHAR of width 0", {"id", "empty"}, true, width.arg(QStringLiteral("empty"), QStringLiteral("0"))},
        {"number text of width -2", {"negative"}, true, width.arg(QStringLiteral("negative"), QStringLiteral("-2"))},
        {"VARCHAR of width 0", {"vzero"}, true, width.arg(QStringLiteral("vzero"), QStringLiteral("0"))},
        {"VARCHAR above 64000 bytes", {"id", "vwide"}, true,
         QStringLiteral("TeradataWriter Error: Cannot insert column 'vwide' because its declared VARCHAR width (64001) "
                        "is above 64000 bytes, the most a VARCHAR field holds.")},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.label);
        w.settings.writeAllColumns = false;
        w.settings.Columns = c.columns;
        w.settings.checkColumnNames = c.checkColumnNames;
        w.settings.Definitions = {Def{QStringLiteral("EMPTY"), 0, Def::String},
                                  Def{QStringLiteral("negative"), -2, Def::Decimal},
                                  Def{QStringLiteral("vzero"), 0, Def::VarChar},
                                  Def{QStringLiteral("vwide"), 64001, Def::VarChar}};
        QStringList present = {QStringLiteral("id"), QStringLiteral("user"), QStringLiteral("1x"),
                               QStringLiteral("empty"), QStringLiteral("negative"), QStringLiteral("vzero"),
                               QStringLiteral("vwide")};
        std::vector<Column> columns;
        for (const QString &name : present)
            columns.push_back({name, MetaInfo::Text});
        EXPECT_EQ(refusal(inputRow(columns)).toStdString(), c.message.toStdString());
    }
}

TEST_F(ScriptTest, AdmittedNames)
{
    struct NameCase
    {
        QString name;
        bool checkColumnNames;
        QString quoted;   // as it appears in the INSERT name list
    };
    const std::vector<NameCase> cases = {
        {"selection", true, "\"selection\""},
        {"Sel_ect.2", true, "\"Sel_ect.2\""},
        {"a-b c", false, "\"a-b c\""},
        {QStringLiteral("\u00E9t\u00E9"), false, QStringLiteral("\"\u00E9t\u00E9\"")},
        {QStringLiteral("\u017Felect"), false, QStringLiteral("\"\u017Felect\"")},   // long s is not an s
        // A double quote cannot end the quoted name.
        {"a\") values (1); drop table x; --", false, "\"a\"\") values (1); drop table x; --\""},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        w.settings.checkColumnNames = c.checkColumnNames;
        w.settings.Script = QStringLiteral("<Insert>");
        const QString text = script(inputRow({{c.name, MetaInfo::Text}}));
        EXPECT_EQ(text, QStringLiteral("insert into SALES (%1) values (:C1);\n").arg(c.quoted));
    }
}

TEST_F(ScriptTest, RecordLongerThan32BitsIsRefused)
{
    w.settings.maxStringLength = 2000000000;
    const QString error = refusal(inputRow({{"a", MetaInfo::Text}, {"b", MetaInfo::Text}}));
    EXPECT_EQ(error, QStringLiteral("TeradataWriter Error: Cannot insert column 'b' because the record would be longer "
                                    "than 2147483647 bytes."));
}

TEST(ReservedWords, ListOf422UpperCaseWords)
{
    const auto words = teradataReservedWords();
    EXPECT_EQ(words.size(), 422u);
    for (const char *present : {"ABORT", "SELECT", "USER", "ZONE", "CASE_N", "REGR_R2", "TRANSLATE_CHK"})
        EXPECT_TRUE(isTeradataReservedWord(QString::fromLatin1(present))) << present;
    for (const char *absent : {"SELECTION", "", "ZONES", "ABOR", "NAME", "ID"})
        EXPECT_FALSE(isTeradataReservedWord(QString::fromLatin1(absent))) << absent;
    EXPECT_TRUE(isTeradataReservedWord(QStringLiteral("timestamp")));
    EXPECT_TRUE(isTeradataReservedWord(QStringLiteral("Character_Length")));
    for (std::string_view word : words)
        for (char c : word)
            EXPECT_FALSE(c >= 'a' && c <= 'z') << word;
}

TEST_F(ScriptTest, PlaceholdersAreReplacedInOrderAndWithoutRegardToCase)
{
    struct PlaceholderCase
    {
        const char *label;
        QString script;
        QString createTable;
        int maxSession;
        int minSession;
        QString expected;
    };
    const QString notify =
        QStringLiteral("NOTIFY HIGH EXIT /opt/ombrix/OmbrixTeradata.so TEXT \"1048576 OmbrixTeradata_8812412384_3\";\n");
    const std::vector<PlaceholderCase> cases = {
        {"sessions * 1", "sessions <MaxSession> <MinSession>;", "", 0, 1, "sessions * 1;"},
        {"sessions 8 1", "sessions <MaxSession> <MinSession>;", "", 8, 1, "sessions 8 1;"},
        {"min 0 kept", "<MINSESSION>", "", 0, 0, "0"},
        {"lower-case table name", "drop table <tablename>; <TABLENAME> <TaBlEnAmE>", "", 0, 1,
         "drop table SALES; SALES SALES"},
        {"every occurrence", "<Login>@<TDPID> <login>", "", 0, 1, "tduser@127.0.0.1 tduser"},
        {"password and notify inside CreateTable are replaced, the table name is not", "<CreateTable>",
         "create table <TableName> (p char(9) default '<Password>') /* <notify> */", 0, 1,
         "create table <TableName> (p char(9) default 's3cret!') /* " + notify + " */;\n"},
        {"empty CreateTable", "[<CreateTable>]", "", 0, 1, "[;\n]"},
        {"CreateTable gets a semicolon", "<CreateTable>", "  create table t (a int)\n", 0, 1,
         "create table t (a int);\n"},
        {"CreateTable keeps its own semicolon", "<CreateTable>", "create table t (a int);  \n\n\t", 0, 1,
         "create table t (a int);\n"},
        {"unknown placeholders stay", "<Table> <Passwords> <Password >", "", 0, 1, "<Table> <Passwords> <Password >"},
    };
    for (const PlaceholderCase &c : cases) {
        SCOPED_TRACE(c.label);
        w.settings.Script = c.script;
        w.settings.CreateTable = c.createTable;
        w.settings.maxSession = c.maxSession;
        w.settings.minSession = c.minSession;
        EXPECT_EQ(script(inputRow({{"id", MetaInfo::Key}})).toStdString(), c.expected.toStdString());
    }
}

TEST_F(ScriptTest, LoggedScriptHoldsNoPassword)
{
    w.settings.outputScript = true;
    w.settings.tdPID = QStringLiteral("tdprod");
    w.settings.login = QStringLiteral("loader");
    w.settings.CreateTable = QStringLiteral("create table SALES (id integer, name char(20), pw char(8) default '<Password>')");
    LogCapture log;
    const QString text = script(inputRow({{"id", MetaInfo::Key}, {"name", MetaInfo::Text}}));

    ASSERT_EQ(log.entries.size(), 2);
    EXPECT_EQ(log.entries[1].first, 4);
    const QString logged = log.entries[1].second;
    EXPECT_TRUE(logged.startsWith(QLatin1String("FastLoad Script:\nsessions * 1;\nlogon tdprod/loader,<Password>;\n<Notify>\n")))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QLatin1String("default '<Password>'")));
    EXPECT_TRUE(logged.contains(QLatin1String("insert into SALES")));
    for (const auto &entry : log.entries)
        EXPECT_FALSE(entry.second.contains(QLatin1String("s3cret!")));

    EXPECT_TRUE(text.contains(QLatin1String("logon tdprod/loader,s3cret!;\nNOTIFY HIGH EXIT ")));
    EXPECT_TRUE(text.contains(QLatin1String("default 's3cret!'")));
    EXPECT_FALSE(text.contains(QLatin1String("<Notify>")));
}

TEST(InmodModulePath, ModuleNextToTheExecutable)
{
    EXPECT_EQ(inmodModulePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/OmbrixTeradata.so"));
}

} // namespace
