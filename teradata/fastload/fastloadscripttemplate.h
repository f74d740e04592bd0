// The FastLoad script template: the default one, and the filling of its placeholders. The caller
// computes what each placeholder stands for; the order of the filling keeps secrets out of the script
// that is logged.
#pragma once
#include <QString>
#include <functional>

// The default FastLoad script template (13 lines, each ended by a line feed).
const QString &defaultScriptTemplate();

// What each placeholder of a template is replaced by.
struct FastLoadScriptValues
{
    QString maxSession;    // <MaxSession>
    QString minSession;    // <MinSession>
    QString tdPID;         // <TDPID>
    QString login;         // <Login>
    QString tableName;     // <TableName>
    QString createTable;   // <CreateTable>
    QString defines;       // <Defines>
    QString insert;        // <Insert>
    QString notify;        // <Notify>
    QString password;      // <Password>
};

// Fills the placeholders of `scriptTemplate`, each everywhere and without regard to letter case, in this
// order: <MaxSession>, <MinSession>, <TDPID>, <Login>, <TableName>, <CreateTable>, <Defines>, <Insert>,
// then calls beforeSecrets (when set) with the script so far, then <Notify> and last <Password>, so that
// what beforeSecrets sees (and logs) never holds the password. A placeholder inside an inserted value is
// replaced only when its own step comes later.
QString fillScriptTemplate(const QString &scriptTemplate, const FastLoadScriptValues &values,
                           const std::function<void(const QString &scriptSoFar)> &beforeSecrets);
