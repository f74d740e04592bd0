// The settings record of an SCDWizard action, in the order of its XML element. Defaults live here once:
// the XML writer compares with a default-constructed record, the reader takes its defaults from one, and
// the panel reads and writes these members directly. Passwords are held in clear in memory and are only
// ever written encrypted.
#pragma once
#include <QString>
#include <QStringList>

struct SCDWizardSettings
{
    enum JobType : int { Type1Overwrite = 0, Type2History = 1 };
    enum SourceType : int { FullTable = 0, DeltaRows = 1, InsertOnly = 2 };
    enum ConnectionType : int { ODBC = 0, OleDB = 1, Oracle = 2, PostgreSQL = 3 };

    int jobType = Type1Overwrite;
    int sourceType = FullTable;
    int assumption = 0;            // index within the assumption list of (jobType, sourceType), 0..4
    int dbConnectionType = ODBC;
    QString ombrixFile = QStringLiteral(":/run_scd_update.ombrix");   // may hold path parameters
    QString gelFile;               // as entered, not expanded
    QString dbKey = QStringLiteral("id");
    QString dbTable;
    QString SCDFrom = QStringLiteral("SCD_FROM_DATE");
    QString SCDTo = QStringLiteral("SCD_TO_DATE");
    QString SCDCurrent = QStringLiteral("SCD_CURRENT");
    QString SCDSeq = QStringLiteral("SCD_SEQ");
    QString SCDActive = QStringLiteral("SCD_ACTIVE");
    QString odbcConnection;        // name in the graph's ODBC registry
    QString oledbConnection;       // name in the graph's OLE DB registry
    QString oraConnectionString;
    QString oraUser;
    QString oraPassword;
    QString pgHost = QStringLiteral("localhost");
    QString pgPort = QStringLiteral("5432");
    QString pgDB = QStringLiteral("postgres");
    QString pgLogin;
    QString pgPassword;
    QStringList Columns;           // columns monitored for change (child element "Columns")

    bool operator==(const SCDWizardSettings &) const = default;
};
