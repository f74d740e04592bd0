// What `teradata-standin` tells its user: written once, here.
#pragma once

#include <QString>

namespace admintext {

inline QString made(const QString &file, const QString &user)
{
    return QStringLiteral("Made the Teradata stand-in database %1 with user %2 (its default database: %2)").arg(file, user);
}
inline QString userAdded(const QString &file, const QString &user)
{
    return QStringLiteral("Added user %2 to the Teradata stand-in database %1 (its default database: %2)").arg(file, user);
}
inline QString databaseMade(const QString &name)
{
    return QStringLiteral("Made database %1").arg(name);
}
inline QString userExists(const QString &file, const QString &user, const QString &where)
{
    return QStringLiteral("User %2 already exists in the Teradata stand-in database %1: nothing was changed. To set a "
                          "new password: teradata-standin passwd %3 --user %2 (the password on standard input)")
        .arg(file, user, where);
}

} // namespace admintext
