// The graph-wide settings the host hands every action: run state, flags, parameters and the graph's
// ODBC and OLE DB connection definitions. Owned by the host's graph; actions keep a pointer (may be null).
#pragma once
#include "ombrixcore_global.h"
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>
#include <atomic>

class QComboBox;
class QTextStream;
class XMLNode;

// One named connection of the graph. kind 0: a data source (link, login, password, hasPass);
// any other kind: a driver connection string (cstring).
struct OMBRIXCORE_EXPORT ConnectionDef
{
    QString name;
    int kind = 0;
    QString link;
    QString login;
    QString password;     // in clear in memory; stored encrypted in the graph file
    bool hasPass = true;
    QString cstring;
};

class OMBRIXCORE_EXPORT GlobalParameters
{
public:
    enum RunState : int { Idle = 0, Running = 2, Stopped = 3, Failed = 5 };

    GlobalParameters();

    // Read by worker threads while the host's other threads change it: atomic.
    std::atomic<int> runState{Idle};
    unsigned char stopAfterFirstRow = 0;
    unsigned char plainPasswords = 0;
    int odbcRetryCount = 0;
    int odbcRetryDelay = 0;      // seconds
    // Seconds a bulk loader may wait for its loading utility to take a record before it fails the run;
    // 0: no limit (the host's "run --stall-timeout").
    int stallTimeoutSeconds = 0;
    // What a run is for. Load: the actions do their work. Check (the host's "check"): the actions look at
    // everything their work needs and report, changing nothing; checkRows is how many input rows a check
    // looks at (negative: every row).
    enum RunPurpose : int { Load = 0, Check = 1 };
    int runPurpose = Load;
    qint64 checkRows = 1000;
    // How a bulk loader treats a table that a load which did not finish left locked (the host's "run
    // --resume" / "--restart"). AsScripted: as its script implies; Resume: finish that load; Restart:
    // drop the table and its error tables and load from the first row.
    enum LockedLoadChoice : int { AsScripted = 0, Resume = 1, Restart = 2 };
    int lockedLoadChoice = AsScripted;

    QVector<ConnectionDef> odbcConnections;
    QVector<ConnectionDef> oledbConnections;
    // Graph parameters, in file order (name, value).
    QList<QPair<QString, QString>> parameters;

    int getIdxODBCConnection(const QString &name) const;    // negative when absent
    int getIdxOleDBConnection(const QString &name) const;

    // Parameter expansion: every "${NAME}" whose NAME is a graph parameter (or, failing that, an
    // environment variable) is replaced by its value; "$$" stands for one "$"; anything else is kept.
    QString expandString2(const QString &text) const;
    // expandString2, then a relative path is taken relative to the graph file's folder.
    QString expandFile(const QString &path) const;
    // The inverse, for a path picked from the file system: it is escaped (escapeExpansion) and, under
    // the graph's folder, made relative again.
    QString contractFile(const QString &path) const;
    // The text that expandString2 turns back into `text` as it stands: every "$" doubled, so a file
    // name such as "price$$1.csv" or "${HOME}.csv" keeps every character when written into a graph.
    static QString escapeExpansion(const QString &text);

    // Fill the combo with the graph's connection names and select `name`; true when `name` is not
    // among them (nothing is then selected).
    bool commonInitODBCCombo(QComboBox *combo, const QString &name) const;
    bool commonInitOleDBCombo(QComboBox *combo, const QString &name) const;

    QString fileParameterDir() const;
    void setFileParameterDir(const QString &fileOrDir);
    QString dataDirRead() const;

    QString graphFilePath;        // the graph file these parameters came from (empty: none)

    // Graph file section <GlobalParameters>...</GlobalParameters>; passwords are written encrypted
    // unless plainPasswords is set.
    bool readXML(const XMLNode &node, QString *error);
    void writeXML(QTextStream &out) const;

private:
    QString lastFileDir;
};
