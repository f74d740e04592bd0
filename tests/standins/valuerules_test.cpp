// One table of value rules run through both ways a value reaches the local Teradata: a FastLoad record
// field (the `fastload` stand-in, child process) and an SQL INSERT with a parameter (the database's SQL
// path, which the ODBC driver uses). Each case gives the value, the column type and what must be stored,
// or the Teradata error code that refuses it.

#include "standinsfixture.h"

#include <QMap>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

const QString testModule = QStringLiteral(TEST_INMOD_PATH);

struct Case
{
    const char *type;
    QByteArray text;               // sent as text (a VARCHAR field / a text parameter) ...
    std::optional<double> number;  // ... or as a double (a FLOAT field / a double parameter)
    QString stored;                // the stored value as teradata-standin prints it, "bits:<hex>" for a double's bits
    int code = 0;                  // or the error code
    bool sqlToo = true;            // false: bytes no SQL text can carry (invalid UTF-8)
};

double fromBits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

const uint64_t nanBits = 0x7ff8000000000123ULL;

const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        // Exact decimals up to 38 digits, rounded half away from zero, in the "-12.50" form.
        {"DECIMAL(38,30)", "50000000000000000007", {}, {}, tddb::NumericOverflow},
        {"DECIMAL(38,30)", "12345678.123456789012345678901234567890", {}, "12345678.123456789012345678901234567890"},
        {"DECIMAL(38,0)", "-12345678901234567890123456789012345678", {}, "-12345678901234567890123456789012345678"},
        {"DECIMAL(38,0)", "123456789012345678901234567890123456789", {}, {}, tddb::NumericOverflow},
        {"DECIMAL(30,10)", "12345678901234567890.0123456789", {}, "12345678901234567890.0123456789"},
        {"DECIMAL(6,2)", "12.5", {}, "12.50"},
        {"DECIMAL(6,2)", " -12.5 ", {}, "-12.50"},
        {"DECIMAL(6,2)", "12.345", {}, "12.35"},
        {"DECIMAL(6,2)", "9999.995", {}, {}, tddb::NumericOverflow},
        {"DECIMAL(6,2)", "12a", {}, {}, tddb::BadCharacter},
        {"DECIMAL(6,2)", {}, 0.125, "0.13"},
        // Rounding away 38 decimals: twice the remainder is beyond 128 bits.
        {"DECIMAL(1,0)", ".98108909223389890899099289092233893389", {}, "1"},
        {"DECIMAL(1,0)", "-.50000000000000000000000000000000000000", {}, "-1"},
        // Integer ranges.
        {"BYTEINT", "300", {}, {}, tddb::NumericOverflow},
        {"BYTEINT", "-128", {}, "-128"},
        {"SMALLINT", "32768", {}, {}, tddb::NumericOverflow},
        {"INTEGER", "2147483648", {}, {}, tddb::NumericOverflow},
        {"INTEGER", "+42", {}, "42"},
        {"BIGINT", "9223372036854775807", {}, "9223372036854775807"},
        {"BIGINT", "9223372036854775808", {}, {}, tddb::NumericOverflow},
        // With an exponent the text is a double: its fraction cut off, its lowest BIGINT kept, one sign.
        {"BIGINT", "-9.223372036854775808e18", {}, "-9223372036854775808"},
        {"BIGINT", "9.223372036854775808e18", {}, {}, tddb::NumericOverflow},
        {"INTEGER", "+-1e3", {}, {}, tddb::BadCharacter},
        {"DECIMAL(6,2)", "1.2345e2", {}, "123.45"},
        // FLOAT keeps what was sent, NaN and the sign of zero included.
        {"FLOAT", {}, -0.0, "-0"},
        {"FLOAT", {}, fromBits(nanBits), "bits:7ff8000000000123"},
        {"FLOAT", "1.5e3", {}, "1500"},
        // Text: lengths, character sets, UTF-8.
        {"VARCHAR(4)", "abcde", {}, {}, tddb::RightTruncation},
        {"VARCHAR(4)", "abcd   ", {}, "abcd"},
        {"VARCHAR(10) CHARACTER SET LATIN", "Zo\xc3\xab", {}, "Zo\u00eb"},
        {"VARCHAR(10) CHARACTER SET LATIN", "\xce\xa9mega", {}, {}, tddb::UntranslatableCharacter},
        {"VARCHAR(10) CHARACTER SET UNICODE", "\xf0\x9f\x98\x80x", {}, "\U0001F600x"},
        {"VARCHAR(10)", "\xed\xa0\x80", {}, {}, tddb::UntranslatableCharacter, false},     // a lone surrogate
        {"VARCHAR(10)", "\xc0\x80", {}, {}, tddb::UntranslatableCharacter, false},         // overlong
        {"VARCHAR(10)", "\xf5\x80\x80\x80", {}, {}, tddb::UntranslatableCharacter, false}, // lead byte F5
        {"VARCHAR(10)", "\xf4\x90\x80\x80", {}, {}, tddb::UntranslatableCharacter, false}, // above U+10FFFF
        {"CHAR(3)", "ab", {}, "ab"},
        // Dates and times.
        {"DATE", "2024-02-29", {}, "2024-02-29"},
        {"DATE", "2023-02-29", {}, {}, tddb::InvalidDate},
        {"DATE", "2024/13/01", {}, {}, tddb::InvalidDate},
        {"TIME(0)", "13:45:00", {}, "13:45:00"},
        {"TIME(0)", "24:00:00", {}, {}, tddb::InvalidTime},
        {"TIMESTAMP(6)", "2024-02-29 13:45:00.5", {}, "2024-02-29 13:45:00.500000"},
        {"TIMESTAMP(0)", "2024-02-30 00:00:00", {}, {}, tddb::InvalidTimestamp},
    };
    return all;
}

// What happened to one case: the stored value or the refusing code.
struct Outcome
{
    QString stored;
    int code = 0;
    bool operator==(const Outcome &o) const { return stored == o.stored && code == o.code; }
};

void PrintTo(const Outcome &o, std::ostream *os)
{
    *os << (o.code ? "error " + std::to_string(o.code) : "stored '" + o.stored.toStdString() + "'");
}

QString shown(const QVariant &v)
{
    if (v.typeId() == QMetaType::Double && std::isnan(v.toDouble())) {
        uint64_t bits;
        const double d = v.toDouble();
        std::memcpy(&bits, &d, sizeof bits);
        return QStringLiteral("bits:%1").arg(bits, 16, 16, QLatin1Char('0'));
    }
    return tddb::displayText(v);
}

Outcome expected(const Case &c)
{
    return Outcome{c.code ? QString() : c.stored, c.code};
}

class ValueRulesTest : public StandinsTest
{
protected:
    // Runs every case of one column type and one kind of value through one FastLoad job.
    QMap<int, Outcome> viaFastLoad(const QString &type, bool numbers, const QList<int> &indices, int tableNo)
    {
        QList<QByteArray> records;
        for (int k : indices) {
            const Case &c = cases().at(size_t(k));
            RecordBuilder r(2);
            r.i32(k);
            if (numbers)
                r.f64(*c.number);
            else
                r.i16(int16_t(c.text.size())).chars(c.text, int(c.text.size()));
            records << r.record();
        }
        const QString feed = serveRecords(records);
        const QString table = QStringLiteral("V%1").arg(tableNo);
        const QString script = logon() + QStringLiteral("NOTIFY HIGH EXIT %1 TEXT \"%2\";\n").arg(testModule, feed)
                             + QStringLiteral("CREATE MULTISET TABLE %1 (k INTEGER, v %2);\n").arg(table, type)
                             + QStringLiteral("define k(INTEGER), v(%1) inmod=%2;\n").arg(numbers ? "FLOAT" : "VARCHAR(80)", testModule)
                             + QStringLiteral("begin loading %1 errorfiles %1_e1, %1_e2 NODROP INDICATORS;\n").arg(table)
                             + QStringLiteral("insert into %1 values (:k, :v);\nend loading;\nlogoff;\n").arg(table);
        const ProcessResult run = fastload(script);
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 4) << run.output.toStdString();
        QMap<int, Outcome> out;
        for (const QVariantList &row : rows(table).rows)
            out[int(row.at(0).toLongLong())] = Outcome{shown(row.at(1)), 0};
        for (const QVariantList &row : rows(table + QStringLiteral("_e1")).rows) {
            const QByteArray parcel = row.at(2).toByteArray();
            int32_t k = -1;
            if (parcel.size() >= 5)
                std::memcpy(&k, parcel.constData() + 1, 4);
            out[k] = Outcome{QString(), int(row.at(0).toLongLong())};
        }
        return out;
    }

    Outcome viaSql(tddb::Database &db, const QString &table, int k, const Case &c)
    {
        const QVariant value = c.number ? QVariant(*c.number) : QVariant(QString::fromUtf8(c.text));
        if (db.execute(QStringLiteral("INSERT INTO %1 VALUES (?, ?)").arg(table), nullptr, {qint64(k), value}))
            return Outcome{QString(), db.lastError().code};
        tddb::ResultSet rs;
        if (db.execute(QStringLiteral("SEL v FROM %1 WHERE k = ?").arg(table), &rs, {qint64(k)}) || rs.rows.size() != 1)
            return Outcome{QStringLiteral("<not read back: %1>").arg(db.lastError().failureLine()), 0};
        return Outcome{shown(rs.rows.at(0).at(0)), 0};
    }

    // The same value given by an UPDATE of a row that holds NULL.
    Outcome viaSqlUpdate(tddb::Database &db, const QString &table, int k, const Case &c)
    {
        const qint64 id = 100000 + k;
        if (db.execute(QStringLiteral("INSERT INTO %1 VALUES (?, NULL)").arg(table), nullptr, {id}))
            return Outcome{QStringLiteral("<no row: %1>").arg(db.lastError().failureLine()), 0};
        const QVariant value = c.number ? QVariant(*c.number) : QVariant(QString::fromUtf8(c.text));
        if (db.execute(QStringLiteral("UPDATE %1 SET v = ? WHERE k = ?").arg(table), nullptr, {value, id}))
            return Outcome{QString(), db.lastError().code};
        tddb::ResultSet rs;
        if (db.execute(QStringLiteral("SEL v FROM %1 WHERE k = ?").arg(table), &rs, {id}) || rs.rows.size() != 1)
            return Outcome{QStringLiteral("<not read back: %1>").arg(db.lastError().failureLine()), 0};
        return Outcome{shown(rs.rows.at(0).at(0)), 0};
    }
};

} // namespace

TEST_F(ValueRulesTest, FastLoadAndSqlStoreOrRefuseEveryValueAlike)
{
    // Cases grouped by column type and kind of value: one FastLoad job per group.
    QMap<QPair<QString, bool>, QList<int>> groups;
    for (int k = 0; k < int(cases().size()); ++k)
        groups[{QString::fromLatin1(cases().at(size_t(k)).type), cases().at(size_t(k)).number.has_value()}] << k;
    int tableNo = 0;
    tddb::Database db;
    ASSERT_FALSE(db.open(dbPath));
    for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
        ++tableNo;
        const QMap<int, Outcome> loaded = viaFastLoad(g.key().first, g.key().second, g.value(), tableNo);
        const QString sqlTable = QStringLiteral("S%1").arg(tableNo);
        ASSERT_FALSE(db.execute(QStringLiteral("CREATE MULTISET TABLE %1 (k INTEGER, v %2)").arg(sqlTable, g.key().first)))
            << db.lastError().failureLine().toStdString();
        for (int k : g.value()) {
            const Case &c = cases().at(size_t(k));
            SCOPED_TRACE(std::string(c.type) + " <- " + (c.number ? std::to_string(*c.number) : c.text.toStdString()));
            EXPECT_EQ(loaded.value(k, Outcome{QStringLiteral("<missing>"), 0}), expected(c)) << "FastLoad";
            if (c.sqlToo) {
                EXPECT_EQ(viaSql(db, sqlTable, k, c), expected(c)) << "SQL INSERT";
                EXPECT_EQ(viaSqlUpdate(db, sqlTable, k, c), expected(c)) << "SQL UPDATE";
            }
        }
    }
}

// What the two paths do differently, as Teradata does: a missing value for a NOT NULL column is error table 1
// with 3604 in a load and 3811 in an INSERT; a taken unique primary index goes to error table 2 in a load and
// is refused with 2801 in an INSERT, a duplicate row of a SET table with 2802.
TEST_F(ValueRulesTest, SqlInsertChecksNotNullAndUniqueness)
{
    tddb::Database db;
    ASSERT_FALSE(db.open(dbPath));
    ASSERT_FALSE(db.checkLogon(QString::fromLatin1(testUser), QByteArray(testPassword)));
    ASSERT_FALSE(db.execute(QStringLiteral("CREATE SET TABLE U (id INTEGER NOT NULL, \"a\"\"b\" VARCHAR(5)) UNIQUE PRIMARY INDEX (id);"
                                           "CREATE SET TABLE D (x INTEGER, y INTEGER) PRIMARY INDEX (x)")));
    ASSERT_FALSE(db.execute(QStringLiteral("INSERT INTO U (id, \"a\"\"b\") VALUES (1, 'q')")));
    struct Refusal
    {
        const char *sql;
        QString failure;
    } refusals[] = {
        {"INSERT INTO U VALUES (1, 'other')", QStringLiteral("*** Failure 2801 Duplicate unique prime key error in loader.U.")},
        {"INSERT INTO U VALUES (NULL, 'x')", QStringLiteral("*** Failure 3811 Column 'id' is NOT NULL.  Give the column a value.")},
        {"INSERT INTO U (\"a\"\"b\") VALUES ('x')", QStringLiteral("*** Failure 3811 Column 'id' is NOT NULL.  Give the column a value.")},
        {"INSERT INTO U (id, id) VALUES (2, 3)", QStringLiteral("*** Failure 3706 Syntax error: column 'id' is named twice near ')'.")},
        {"INSERT INTO U VALUES (2, 'x', 3)", QStringLiteral("*** Failure 3812 The positional assignment list has too many values.")},
        {"SELECT * FROM sqlite_master", QStringLiteral("*** Failure 3807 Object 'sqlite_master' does not exist.")},
        {"SELECT hash FROM ombrix_td_users", QStringLiteral("*** Failure 3523 The user does not have SELECT access to ombrix_td_users.")},
    };
    for (const Refusal &r : refusals) {
        EXPECT_TRUE(db.execute(QString::fromLatin1(r.sql))) << r.sql;
        EXPECT_EQ(db.lastError().failureLine(), r.failure) << r.sql;
    }
    ASSERT_FALSE(db.execute(QStringLiteral("INSERT INTO U VALUES (2, 'r')")));
    const Refusal updates[] = {
        {"UPDATE U SET id = 1 WHERE id = 2", QStringLiteral("*** Failure 2801 Duplicate unique prime key error in loader.U.")},
        {"UPDATE U SET id = 5", QStringLiteral("*** Failure 2801 Duplicate unique prime key error in loader.U.")},
        {"UPD U SET id = NULL WHERE id = 2", QStringLiteral("*** Failure 3811 Column 'id' is NOT NULL.  Give the column a value.")},
        {"UPDATE U SET \"a\"\"b\" = 'toolong'", QStringLiteral("*** Failure 3996 Right truncation of string data.")},
        {"UPDATE U SET id = id + 1", QStringLiteral("*** Failure 3706 Syntax error: the local stand-in takes literals and ? parameters as values, not 'id + 1'.")},
    };
    for (const Refusal &r : updates) {
        EXPECT_TRUE(db.execute(QString::fromLatin1(r.sql))) << r.sql;
        EXPECT_EQ(db.lastError().failureLine(), r.failure) << r.sql;
    }
    ASSERT_FALSE(db.execute(QStringLiteral("UPDATE U SET id = 3 WHERE id = 2")));
    ASSERT_FALSE(db.execute(QStringLiteral("DELETE FROM U WHERE id = 3")));
    ASSERT_FALSE(db.execute(QStringLiteral("INSERT INTO D VALUES (1, 2); INSERT INTO D VALUES (1, 3)")));
    EXPECT_TRUE(db.execute(QStringLiteral("INS D VALUES (1, 2)")));
    EXPECT_EQ(db.lastError().code, tddb::DuplicateRow);
    tddb::ResultSet rs;
    ASSERT_FALSE(db.execute(QStringLiteral("SEL \"a\"\"b\" FROM U"), &rs));
    EXPECT_EQ(rs.rows, (QList<QVariantList>{{QStringLiteral("q")}}));
}
