#pragma once

#include <QString>
#include <QStringList>

// The command line of the `fastload` stand-in:
//   fastload -i UTF8 -c UTF8 [--database FILE] [--dump-records FILE] [--no-store]
//            [--fail-after N] [--crash-after N] [--hang-after N] [--record-delay MS]
struct FastLoadOptions
{
    QString database;      // the SQLite file to use instead of the TDPID's file
    QString dumpRecords;   // every record received, appended as 4-byte LE length + bytes
    bool noStore = false;  // read and count records, store nothing
    qint64 failAfter = -1; // exit with 12 after N records
    qint64 crashAfter = -1; // die by a signal after N records
    qint64 hangAfter = -1; // stop reading after N records and sleep
    qint64 recordDelayMs = 0; // pause this long before taking each record (a slow reader)
    bool help = false;
};

inline constexpr char fastloadUsage[] =
    "Usage: fastload -i UTF8 -c UTF8 [options] < script\n"
    "Runs a FastLoad script against the local Teradata stand-in database and prints its listing.\n"
    "  -i CHARSET, -c CHARSET  input and session character set (UTF8 only)\n"
    "  --database FILE         use this SQLite file instead of the one of the LOGON's TDPID\n"
    "  --dump-records FILE     append each record received from the INMOD (4-byte LE length, bytes)\n"
    "  --no-store              read and count the records, store nothing\n"
    "  --fail-after N          end with return code 12 after N records\n"
    "  --crash-after N         die by a signal after N records\n"
    "  --hang-after N          stop reading after N records and sleep\n"
    "  --record-delay MS       pause MS milliseconds before taking each record\n"
    "Return codes: 0 normal, 4 warning, 8 user error, 12 fatal error.\n";

// True on failure with the reason in *why.
[[nodiscard]] bool parseFastLoadOptions(const QStringList &args, FastLoadOptions *options, QString *why);
