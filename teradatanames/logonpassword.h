// The passwords a FastLoad script can carry. The scripts write the logon as typed, "logon
// tdpid/user,password;", so a password holding what that statement reads as syntax (a statement's end,
// the start of a comment, the account's comma, a quotation that would stay open, a blank that the
// statement loses at its ends) would reach the database as another text and every logon
// would fail. Such passwords are refused where they are chosen: by the stand-in's administration
// command, by the host's load maker and by the writer's panel, all with this one rule.
#pragma once
#include <QString>

// What in `password` the LOGON statement cannot carry, as the user is told it ("a semicolon (;)");
// empty when the password can be used as it stands.
QString logonPasswordProblem(const QString &password);

// The whole refusal: "The password cannot be used in a FastLoad logon: it holds a semicolon (;), ...";
// empty when the password can be used.
QString logonPasswordRefusal(const QString &password);
