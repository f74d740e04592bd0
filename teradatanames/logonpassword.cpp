#include "logonpassword.h"

namespace {

constexpr char refusalText[] =
    "The password cannot be used in a FastLoad logon: it holds %1, which the LOGON statement cannot carry as "
    "typed. Choose a password without ; -- /* , ' \" and without blanks at its ends.";

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

QString logonPasswordProblem(const QString &password)
{
    if (!password.isEmpty() && isBlank(password.front()))
        return QStringLiteral("a leading blank");
    if (!password.isEmpty() && isBlank(password.back()))
        return QStringLiteral("a trailing blank");
    for (qsizetype i = 0; i < password.size(); ++i) {
        const QChar c = password.at(i);
        const QChar next = i + 1 < password.size() ? password.at(i + 1) : QChar();
        if (c == u';')
            return QStringLiteral("a semicolon (;)");
        if (c == u'-' && next == u'-')
            return QStringLiteral("two hyphens (--), which start a comment");
        if (c == u'/' && next == u'*')
            return QStringLiteral("/*, which starts a comment");
        if (c == u',')
            return QStringLiteral("a comma (,), which starts the account");
        if (c == u'\'')
            return QStringLiteral("an apostrophe (')");
        if (c == u'"')
            return QStringLiteral("a quotation mark (\")");
    }
    return QString();
}

QString logonPasswordRefusal(const QString &password)
{
    const QString problem = logonPasswordProblem(password);
    return problem.isEmpty() ? QString() : QString::fromLatin1(refusalText).arg(problem);
}
