// The output tail's reading of FastLoad's listing: the password hidden where it stands and nowhere
// else, and the one reason line a failure leads with.

#include "teradata/fastload/fastloadoutputtail.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase
{
    const char *line;
    const char *shown;
};

} // namespace

TEST(FastLoadOutputTail, MasksTheLogonWhereItStandsAndNothingElse)
{
    const MaskCase cases[] = {
        {"0002 logon local/loader,records;", "0002 logon local/loader,********"},
        {"0002 .LOGON local/loader, se,cret ;", "0002 .LOGON local/loader,********"},
        {"logon 127.0.0.1/u,p", "logon 127.0.0.1/u,********"},
        {"**** 01:02:03 Ending with a fatal error after 1 records, as --fail-after asks",
         "**** 01:02:03 Ending with a fatal error after 1 records, as --fail-after asks"},
        {"**** 01:02:03 Not logged on: LOGON must come first", "**** 01:02:03 Not logged on: LOGON must come first"},
        {"0003 DROP TABLE t_Ombrix_error_1;\r", "0003 DROP TABLE t_Ombrix_error_1;\r"},
        {"0002 logon local/loader,pw;\r", "0002 logon local/loader,********\r"},
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(FastLoadOutputTail::masked(QStringList{QString::fromLatin1(c.line)}),
                  QStringList{QString::fromLatin1(c.shown)});
    }
    EXPECT_EQ(FastLoadOutputTail::masked(QStringLiteral("a\nlogon t/u,pw;\nb")), QStringLiteral("a\nlogon t/u,********\nb"));
}

TEST(FastLoadOutputTail, LeadingReasonIsTheDatabasesErrorWithoutStampOrEcho)
{
    struct Case
    {
        const char *name;
        const char *output;
        const char *reason;
    };
    const Case cases[] = {
        {"a refused logon",
         "0001 sessions 1;\n0002 logon local/loader,\n**** 01:02:03 RDBMS error 8017: The UserId, Password or Account is "
         "invalid.\n**** 01:02:03 Logon failed\n     .        Highest return code encountered = '12'.\n",
         "RDBMS error 8017: The UserId, Password or Account is invalid."},
        {"the database's error before FastLoad's own", "**** 01:02:03 Syntax error: expected END LOADING\n"
                                                       "**** 01:02:04 RDBMS error 3803: Table 't' already exists.\n",
         "RDBMS error 3803: Table 't' already exists."},
        {"a DROP of a table that is not there is no reason",
         "0003 DROP TABLE t_Ombrix_error_1;\n**** 01:02:03 RDBMS error 3807: Object 't_Ombrix_error_1' does not exist.\n"
         "**** 01:02:04 Cannot open the INMOD module\n",
         "Cannot open the INMOD module"},
        {"nothing but statistics and the return code",
         "     Total Error Table 1        =          0\n     .        Highest return code encountered = '0'.\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FastLoadOutputTail tail;
        tail.append(QByteArray(c.output));
        EXPECT_EQ(tail.leadingReason(), QString::fromLatin1(c.reason));
    }
}
