// The script edits of the two ways out of a locked table, the value rules that predict error table 1,
// and the reading of a CREATE TABLE text.

#include "teradata/preflight/databaselook.h"
#include "teradata/preflight/lockedload.h"
#include "teradata/preflight/tablecolumns.h"
#include "teradata/preflight/valuerules.h"

#include <gtest/gtest.h>

namespace {

// Feeds literal text to the functions that rewrite a load script, read columns out of a CREATE
// TABLE text, predict a refusal code for a value and screen table names, then compares what comes
// back. This script serves only the resume test; the restart test has a shorter one. TableColumn
// links two of the parts: columnsOfCreateText yields it and refusalCode judges a CellValue against
// it, though the rule test builds its columns by hand. The tests share no changing state, so their
// order is free.
const QString script = QStringLiteral(
    "sessions * 1;\n"
    "logon local/loader,pw;drop table x;\n"
    "NOTIFY HIGH EXIT m TEXT \"1 w\";\n"
    "DROP TABLE t_Ombrix_error_1;\n"
    "  drop table t_Ombrix_error_2;\n"
    "DROP TABLE t;\n"
    "CREATE MULTISET TABLE t (id INTEGER,\n  name VARCHAR(10));\n"
    "delete from t;\n"
    "set record formatted trim trailing;\n"
    "define C1(INTEGER) inmod=m;\n"
    "begin loading t errorfiles t_Ombrix_error_1, t_Ombrix_error_2 NODROP INDICATORS;\n"
    "insert into t (\"id\") values (:C1);\n"
    "end loading;\n"
    "logoff;\n");

TEST(LockedLoadScript, ResumeLeavesOutDropCreateAndDeleteAndKeepsTheRest)
{
    // The script holds traps for a line-based edit: an indented lower-case drop, a CREATE that
    // runs over two lines, and a drop behind the logon on the same line, which has to stay.
    const QString resumed = scriptForResume(script);
    EXPECT_EQ(resumed, QStringLiteral("sessions * 1;\n"
                                      "logon local/loader,pw;drop table x;\n"
                                      "NOTIFY HIGH EXIT m TEXT \"1 w\";\n"
                                      "set record formatted trim trailing;\n"
                                      "define C1(INTEGER) inmod=m;\n"
                                      "begin loading t errorfiles t_Ombrix_error_1, t_Ombrix_error_2 NODROP INDICATORS;\n"
                                      "insert into t (\"id\") values (:C1);\n"
                                      "end loading;\n"
                                      "logoff;\n"));
}

TEST(LockedLoadScript, RestartDropsTheThreeTablesAndCreatesTheTargetRightAfterTheLogon)
{
    // The kept script contains no DROP or CREATE, so every such line in the result was put in by
    // the call.
    const QString kept = QStringLiteral("sessions *;\nlogon a/b,p;\nbegin loading t errorfiles e1, e2;\nend loading;\n");
    // The drops follow the order of the list. The CREATE text comes with outer blanks and no
    // semicolon; it is trimmed and closed with ";" before it goes in.
    EXPECT_EQ(scriptForRestart(kept, {QStringLiteral("t"), QStringLiteral("e1"), QStringLiteral("e2")},
                               QStringLiteral("  CREATE TABLE t (id INTEGER)  ")),
              QStringLiteral("sessions *;\nlogon a/b,p;\nDROP TABLE t;\nDROP TABLE e1;\nDROP TABLE e2;\n"
                             "CREATE TABLE t (id INTEGER);\nbegin loading t errorfiles e1, e2;\nend loading;\n"));
}

TEST(CreateTableColumns, NamesTypesWidthsNotNullAndDefault)
{
    // A split at each comma or a plain search for NOT NULL fails here: DECIMAL(12,2) has a comma
    // inside brackets, the default of q has a comma and a bracket inside quotes, and note has NOT
    // NULL only as a quoted format.
    const QList<TableColumn> cols = columnsOfCreateText(QStringLiteral(
        "CREATE MULTISET TABLE db.t, NO FALLBACK (\"Id\" INTEGER NOT NULL, name VARCHAR(20) CHARACTER SET UNICODE "
        "NOT CASESPECIFIC, amount DECIMAL(12,2) NOT NULL DEFAULT 0, note CHAR FORMAT 'NOT NULL', f DOUBLE PRECISION,"
        " d DATE FORMAT 'YYYY-MM-DD', q CHAR(3) DEFAULT 'a, b INTEGER)', z INTEGER) PRIMARY INDEX (\"Id\")"));
    // Must stop the test, since the loop below indexes eight columns.
    ASSERT_EQ(cols.size(), 8);
    struct Want { const char *name, *type; int length, scale; bool notNull, hasDefault; };
    // For DECIMAL the length is the precision, 12, and the scale is 2. CHAR without a width counts
    // as 1, and DOUBLE PRECISION is reported as FLOAT.
    const Want want[] = {{"Id", "INTEGER", 0, 0, true, false},  {"name", "VARCHAR", 20, 0, false, false},
                         {"amount", "DECIMAL", 12, 2, true, true}, {"note", "CHAR", 1, 0, false, false},
                         {"f", "FLOAT", 0, 0, false, false},       {"d", "DATE", 0, 0, false, false},
                         {"q", "CHAR", 3, 0, false, true},         {"z", "INTEGER", 0, 0, false, false}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(cols[i].name, QLatin1String(want[i].name));
        EXPECT_EQ(cols[i].type, QLatin1String(want[i].type));
        EXPECT_EQ(cols[i].length, want[i].length);
        EXPECT_EQ(cols[i].scale, want[i].scale);
        EXPECT_EQ(cols[i].notNull, want[i].notNull);
        EXPECT_EQ(cols[i].hasDefault, want[i].hasDefault);
    }
    EXPECT_TRUE(columnsOfCreateText(QStringLiteral("DROP TABLE t")).isEmpty());
}

TEST(ValueRules, WhatLandsInErrorTable1)
{
    const auto column = [](const char *type, int length = 0, int scale = 0, bool notNull = false) {
        TableColumn c;
        c.type = QLatin1String(type);
        c.length = length;
        c.scale = scale;
        c.notNull = notNull;
        return c;
    };
    const auto text = [](const char *t) { return CellValue{CellValue::Text, 0, QString::fromUtf8(t)}; };
    const auto key = [](quint32 k) { return CellValue{CellValue::Key, k, QString()}; };
    struct Case { TableColumn column; CellValue value; int code; };
    // Code 0 means accepted. DECIMAL(5,2) ends at 999.99: 999.994 rounds down to that and fits,
    // while 999.995 rounds to 1000.00 and gives 2616. Widths count characters, so two accented
    // letters of two bytes each fit CHAR(2), and trailing blanks do not count against VARCHAR(3).
    // A default CellValue acts as null.
    const Case cases[] = {
        {column("SMALLINT"), key(32767), 0},
        {column("SMALLINT"), key(32768), 2616},
        {column("BYTEINT"), text(" -128 "), 0},
        {column("BYTEINT"), text("-129"), 2616},
        {column("INTEGER"), text("12a"), 2679},
        {column("INTEGER"), text("   "), 0},
        {column("BIGINT"), text("99999999999999999999"), 2616},
        {column("DECIMAL", 5, 2), text("999.994"), 0},
        {column("DECIMAL", 5, 2), text("999.995"), 2616},
        {column("DECIMAL", 5, 2), text("-12.5"), 0},
        {column("FLOAT"), text("1e5"), 0},
        {column("FLOAT"), text("x"), 2679},
        {column("VARCHAR", 3), text("abc   "), 0},
        {column("VARCHAR", 3), text("abcd"), 3996},
        {column("CHAR", 2), text("\xc3\xa9\xc3\xa9"), 0},
        {column("DATE"), text("2024-02-29"), 0},
        {column("DATE"), text("2023-02-29"), 2665},
        {column("INTEGER", 0, 0, true), CellValue{}, 3604},
        {column("INTEGER"), CellValue{}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.column.type + QLatin1Char(' ') + c.value.text + QString::number(c.value.key)).toStdString());
        EXPECT_EQ(refusalCode(c.column, c.value), c.code);
    }
}

} // namespace

namespace {

TEST(TableNames, OnlyPlainNamesAreSentInARequest)
{
    // Quoted names may hold blanks and doubled quotes, and one qualifier before the dot is
    // allowed.
    for (const char *plain : {"people", "db.people", "\"My \"\"T\"\"\"", "\"a\".b", "_x$#1"})
        EXPECT_TRUE(DatabaseLook::isPlainTableName(QString::fromUtf8(plain))) << plain;
    // An unclosed quote, a third name part and the openings of SQL comments are refused along with
    // the empty name.
    for (const char *other : {"1abc", "people;x", "a b", "", "\"a", "a.b.c", "t--", "t/*"})
        EXPECT_FALSE(DatabaseLook::isPlainTableName(QString::fromUtf8(other))) << other;
}

} // namespace
