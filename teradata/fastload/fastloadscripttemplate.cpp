#include "fastloadscripttemplate.h"
#include "fastloadmessages.h"

const QString &defaultScriptTemplate()
{
    static const QString script = QStringLiteral(
        "sessions <MaxSession> <MinSession>;\n"
        "logon <TDPID>/<Login>,<Password>;\n"
        "<Notify>\n"
        "DROP TABLE <TableName>_Ombrix_error_1;\n"
        "DROP TABLE <TableName>_Ombrix_error_2;\n"
        "DROP TABLE <TableName>;\n"
        "<CreateTable>\n"
        "set record formatted trim trailing;\n"
        "<Defines>\n"
        "begin loading <TableName> errorfiles <TableName>_Ombrix_error_1, <TableName>_Ombrix_error_2 NODROP "
        "INDICATORS;\n"
        "<Insert>\n"
        "end loading;\n"
        "logoff;\n");
    return script;
}

QString fillScriptTemplate(const QString &scriptTemplate, const FastLoadScriptValues &v,
                           const std::function<void(const QString &scriptSoFar)> &beforeSecrets)
{
    using namespace FastLoadText;
    QString script = scriptTemplate;
    const auto fill = [&script](const char *placeholder, const QString &value) {
        script.replace(QLatin1String(placeholder), value, Qt::CaseInsensitive);
    };
    fill(placeholderMaxSession, v.maxSession);
    fill(placeholderMinSession, v.minSession);
    fill(placeholderTDPID, v.tdPID);
    fill(placeholderLogin, v.login);
    fill(placeholderTableName, v.tableName);
    fill(placeholderCreateTable, v.createTable);
    fill(placeholderDefines, v.defines);
    fill(placeholderInsert, v.insert);
    if (beforeSecrets)
        beforeSecrets(script);
    fill(placeholderNotify, v.notify);
    fill(placeholderPassword, v.password);
    return script;
}
