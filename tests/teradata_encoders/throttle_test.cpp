// The warning throttle: 100 warnings per run, then one closing line that depends on the 100th warning.
#include "encoderprobe.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

// Encodes `rows` rows of one rejected value in column j the way the feeding loop does.
void rejectRows(TeradataWriter &w, int rows, ColumnEncoder encoder, int j, int width, const Bytes &value,
                int32_t status)
{
    for (int r = 0; r < rows; ++r) {
        ++w.run.rowNumber;
        w.run.rowStatus = 0;
        const Outcome o = encodeOne(w, encoder, j, width, value);
        ASSERT_TRUE(o.rejected);
        ASSERT_EQ(w.run.rowStatus, status);
        ASSERT_TRUE(o.guardsIntact);
    }
}

struct ThrottleCase
{
    const char *label;
    ColumnEncoder secondEncoder;
    int secondWidth;
    Bytes secondValue;
    int32_t secondStatus;
    const char *closingLine;
};

TEST(WarningThrottle, HundredWarningsThenOneClosingLine)
{
    const std::vector<ThrottleCase> cases = {
        {"100th is a number too wide", encodeTextNumber, 2, hostText("12345"), 3,
         "Some More Errors won't be reported..."},
        {"100th is a character warning", encodeTextNumber, 8, hostText("12x"), 4,
         "Fastload: Some More Warnings won't be reported..."},
        {"100th is a char too wide", encodeTextChar, 2, hostText("abc"), 2,
         "Fastload: Some More Warnings won't be reported..."},
    };
    for (const ThrottleCase &c : cases) {
        SCOPED_TRACE(c.label);
        TeradataWriter w(XMLNode::emptyNode(), nullptr);
        w.run.columnNames = {QStringLiteral("small"), QStringLiteral("code")};
        LogCapture log;
        rejectRows(w, 60, encodeKeyByteInt, 0, 1, hostKey(300), 6);
        rejectRows(w, 60, c.secondEncoder, 1, c.secondWidth, c.secondValue, c.secondStatus);

        const QStringList lines = log.texts(4);
        EXPECT_EQ(log.entries.size(), 101);
        ASSERT_EQ(lines.size(), 101);
        EXPECT_TRUE(lines[0].contains(QLatin1String("on row 1 ")));
        EXPECT_TRUE(lines[59].contains(QLatin1String("(BYTEINT)")));
        EXPECT_TRUE(lines[60].contains(QLatin1String("\"code\"")));
        EXPECT_TRUE(lines[99].contains(QLatin1String("on row 100 ")));
        EXPECT_EQ(lines[100], QLatin1String(c.closingLine));
        EXPECT_EQ(w.run.warningCount, 101);
    }
}

TEST(WarningThrottle, CountsWarningsOfTheRunNotOfTheCall)
{
    TeradataWriter w(XMLNode::emptyNode(), nullptr);
    w.run.columnNames = {QStringLiteral("x")};
    w.run.warningCount = 98;
    LogCapture log;
    rejectRows(w, 5, encodeTextFloat, 0, 8, hostText("x"), 8);
    ASSERT_EQ(log.entries.size(), 3);
    EXPECT_EQ(log.entries[2].second, QLatin1String("Fastload: Some More Warnings won't be reported..."));
    EXPECT_EQ(log.entries[2].first, 4);
}

} // namespace
