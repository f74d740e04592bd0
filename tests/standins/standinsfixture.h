#pragma once

// Shared helpers of the stand-in tests: a private folder per test with a stand-in database, child
// process runs of `fastload` and `teradata-standin`, and FastLoad records built field by field.

#include "standins/tddb/tddatabase.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

inline constexpr char testUser[] = "loader";
inline constexpr char testPassword[] = "s3cret,pw";

struct ProcessResult
{
    QString output;
    int exitCode = -1;
    bool crashed = false;
    bool timedOut = false;
};

// Starts `program` with `args`, writes `input` to its standard input and waits at most timeoutMs.
inline ProcessResult runProcess(const QString &program, const QStringList &args, const QByteArray &input,
                                int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForStarted(30000))
        return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        r.timedOut = true;
        p.kill();
        p.waitForFinished(5000);
    }
    r.output = QString::fromUtf8(p.readAllStandardOutput());
    r.exitCode = p.exitCode();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    return r;
}

// A FastLoad record: indicator bytes for n fields, then the fields, little-endian.
class RecordBuilder
{
public:
    explicit RecordBuilder(int fieldCount) : indicatorBytes((fieldCount + 7) / 8) { bytes.resize(size_t(indicatorBytes)); }
    RecordBuilder &i8(int8_t v) { return raw(&v, 1); }
    RecordBuilder &i16(int16_t v) { return raw(&v, 2); }
    RecordBuilder &i32(int32_t v) { return raw(&v, 4); }
    RecordBuilder &i64(int64_t v) { return raw(&v, 8); }
    RecordBuilder &f64(double v) { return raw(&v, 8); }
    RecordBuilder &chars(const QByteArray &text, int width)
    {
        QByteArray t = text.left(width);
        t.append(QByteArray(width - t.size(), ' '));
        return raw(t.constData(), size_t(width));
    }
    // A missing value: the field's bytes are left zero and its indicator bit is set.
    RecordBuilder &null(int width)
    {
        bytes[size_t(field / 8)] |= uint8_t(0x80 >> (field % 8));
        bytes.resize(bytes.size() + size_t(width));
        ++field;
        return *this;
    }
    QByteArray record() const { return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())); }

private:
    RecordBuilder &raw(const void *p, size_t n)
    {
        const auto *b = static_cast<const uint8_t *>(p);
        bytes.insert(bytes.end(), b, b + n);
        ++field;
        return *this;
    }
    int indicatorBytes;
    int field = 0;
    std::vector<uint8_t> bytes;
};

// Records in the file form of --dump-records and of the test INMOD: 4-byte LE length, then the bytes.
inline QByteArray recordFile(const QList<QByteArray> &records)
{
    QByteArray out;
    for (const QByteArray &r : records) {
        const uint32_t n = uint32_t(r.size());
        const char le[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        out.append(le, 4).append(r);
    }
    return out;
}

class StandinsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dbPath = dir.filePath(QStringLiteral("td.sqlite"));
        tddb::Database db;
        ASSERT_FALSE(db.open(dbPath, tddb::Database::OpenMode::CreateIfMissing));
        ASSERT_FALSE(db.addUser(QString::fromLatin1(testUser), QByteArray(testPassword)));
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    void sql(const QString &statement)
    {
        tddb::Database db;
        ASSERT_FALSE(db.open(dbPath));
        ASSERT_FALSE(db.execute(statement)) << db.lastError().failureLine().toStdString();
    }

    // The error a statement gets, as "*** Failure <code> <text>"; empty when it runs.
    QString sqlFailure(const QString &statement)
    {
        tddb::Database db;
        EXPECT_FALSE(db.open(dbPath));
        return db.execute(statement) ? db.lastError().failureLine() : QString();
    }

    tddb::ResultSet rows(const QString &table)
    {
        tddb::Database db;
        tddb::ResultSet rs;
        EXPECT_FALSE(db.open(dbPath));
        EXPECT_FALSE(db.tableRows(table, &rs)) << db.lastError().failureLine().toStdString();
        return rs;
    }

    bool tableExists(const QString &table)
    {
        tddb::Database db;
        EXPECT_FALSE(db.open(dbPath));
        return db.tableExists(table);
    }

    QString logon() const { return QStringLiteral("logon local/%1,%2;\n").arg(QLatin1String(testUser), QLatin1String(testPassword)); }

    ProcessResult fastload(const QString &script, const QStringList &extra = {}, int timeoutMs = 60000)
    {
        QStringList args{QStringLiteral("-i"), QStringLiteral("UTF8"), QStringLiteral("-c"), QStringLiteral("UTF8"),
                         QStringLiteral("--database"), dbPath};
        args << extra;
        return runProcess(QStringLiteral(FASTLOAD_PATH), args, script.toUtf8(), timeoutMs);
    }

    // Writes the records for the test INMOD under the prefix; returns the prefix for the NOTIFY TEXT.
    QString serveRecords(const QList<QByteArray> &records)
    {
        const QString prefix = path(QStringLiteral("feed"));
        QFile f(prefix + QStringLiteral(".records"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(recordFile(records));
        return prefix;
    }

    QStringList events(const QString &prefix)
    {
        QFile f(prefix + QStringLiteral(".events"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QString dbPath;
};
