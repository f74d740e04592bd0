// The one read and write of a stored password and its report.
#include "passwords/passwordcipher.h"
#include "passwords/storedpassword.h"
#include <gtest/gtest.h>

namespace {

TEST(StoredPassword, TextRoundTripsAndEmptyStaysEmpty)
{
    EXPECT_TRUE(storedPasswordText(QString()).isEmpty());
    const StoredPassword empty = readStoredPassword(QString());
    EXPECT_FALSE(empty.failed());
    EXPECT_TRUE(empty.password.isEmpty());

    const QString password = QString::fromUtf8("pä'ss <&> wörd");
    QString text = storedPasswordText(password);
    // Line breaks and blanks an editor put into the value are skipped, as the host's decoder does.
    text.insert(20, QStringLiteral("\n  "));
    const StoredPassword read = readStoredPassword(text);
    EXPECT_EQ(read.code, PasswordDecrypted);
    EXPECT_EQ(read.password, password);
}

TEST(StoredPassword, AValueThatCannotBeDecryptedIsEmptyAndReportedWithoutIt)
{
    const StoredPassword read = readStoredPassword(QStringLiteral("c2VjcmV0IGluIGNsZWFyIGJ1dCBsb25nIGVub3VnaA=="));
    EXPECT_TRUE(read.failed());
    EXPECT_TRUE(read.password.isEmpty());

    // A "%2" inside a name or the path is reported as it stands.
    EXPECT_EQ(undecryptablePasswordText({QStringLiteral("TeradataWriter"), QStringLiteral("password"), 3,
                                         QStringLiteral("/graphs/load%2.ombrix")},
                                        read.code),
              QStringLiteral("TeradataWriter: the stored password of the element at line 3 of /graphs/load%2.ombrix "
                             "cannot be decrypted (%1). The graph was saved under another password key, or the value "
                             "is damaged.")
                  .arg(passwordCodeText(read.code)));
    EXPECT_EQ(undecryptablePasswordText({QStringLiteral("connection 'dw'"), QStringLiteral("cstring"), 7, QString()},
                                        PasswordBadHeader),
              QStringLiteral("connection 'dw': the stored cstring of the element at line 7 of the graph cannot be "
                             "decrypted (bad header). The graph was saved under another password key, or the value is "
                             "damaged."));
}

} // namespace
