#pragma once

#include "fastloadoptions.h"
#include "inmodmodule.h"
#include "listing.h"
#include "recordfields.h"
#include "standins/tddb/tddatabase.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <chrono>
#include <vector>
#include <cstdint>
#include <map>
#include <memory>

struct sqlite3_stmt;
class RowStore;

// FastLoad's return codes.
enum FastLoadReturnCode : int { rcNormal = 0, rcWarning = 4, rcUserError = 8, rcFatal = 12 };

// One FastLoad job: executes a script statement by statement, writing the listing, and gives the
// highest return code. Statements understood: SESSIONS, LOGON, NOTIFY, DROP TABLE, CREATE TABLE,
// SET RECORD, DEFINE, BEGIN LOADING, INSERT, END LOADING, LOGOFF/QUIT, HELP TABLE, SHOW; anything else is
// a user error (8). A fatal error (12) ends the job at once.
class FastLoadJob
{
public:
    FastLoadJob(const FastLoadOptions &options, Listing &listing);
    ~FastLoadJob();

    [[nodiscard]] int run(const QString &script);

private:
    enum class Next { Continue, Stop };

    Next execute(const QString &statement);
    Next doSessions(const QString &s);
    Next doLogon(const QString &s);
    Next doNotify(const QString &s);
    Next doDropTable(const QString &s);
    Next doCreateTable(const QString &s);
    Next doSetRecord(const QString &s);
    Next doDefine(const QString &s);
    Next doBeginLoading(const QString &s);
    Next doInsert(const QString &s);
    Next doEndLoading();
    Next doHelpTable(const QString &s);
    Next doShow();
    Next doLogoff();

    Next userError(const QString &text);
    Next fatal(const QString &text);
    void databaseError(const tddb::TdError &e);
    bool requireLogon();
    InmodModule *module(const QString &path, QString *why);

    // Records received and not yet stored: written together in one short transaction once there are
    // enough of them or the first has waited long enough. Bounded, so memory does not grow with the load.
    struct RecordBatch
    {
        static constexpr size_t maxBytes = size_t(1) << 20;
        static constexpr size_t maxRecords = 20000;
        static constexpr std::chrono::milliseconds maxAge{200};
        std::vector<unsigned char> bytes;
        std::vector<int> lengths;
        std::chrono::steady_clock::time_point started;
        void add(const unsigned char *record, int length);
        [[nodiscard]] bool full() const;
        void clear();
    };
    Next storeBatch(RecordBatch &batch);
    Next acquire();
    void faultCheck();
    void pauseLoading();
    void finish();
    void notify(int event);
    std::array<int64_t, OMBRIX_COUNT_TOTAL> counts(int event) const;
    void raiseCode(int rc) { highestReturnCode = std::max(highestReturnCode, rc); }

    const FastLoadOptions &options;
    Listing &listing;
    tddb::Database db;
    bool loggedOn = false;
    QString logonUser;
    bool finished = false;
    int highestReturnCode = rcNormal;
    QDateTime started;
    int maxSessions = 0; // 0: one per AMP
    int minSessions = 1;

    std::map<QString, std::unique_ptr<InmodModule>> modules; // by absolute path
    InmodModule *notifyModule = nullptr;
    QByteArray notifyText;

    bool trimTrailing = false;
    QList<FieldDef> fields;
    InmodModule *inmod = nullptr;

    // Loading.
    bool loading = false;
    bool acquired = false;
    bool applied = false; // END LOADING committed the rows
    bool paused = false;  // the job ended with a load begun and not ended
    tddb::TableDef target;
    QString errorTable1, errorTable2;
    tddb::LoadLock loadLock;
    bool noDrop = false;
    bool indicators = false;
    QList<int> columnFields; // per target column: the field that feeds it, -1 for none

    int64_t recordsRead = 0;
    int64_t inserted = 0;
    int64_t errorRows1 = 0;
    int64_t errorRows2 = 0;
    int64_t duplicates = 0;

    std::unique_ptr<RowStore> store;
};
