#pragma once

// A private Teradata system for the end-to-end tests: a folder holding the stand-in database of TDPID
// "local" (user loader), an odbcinst.ini that registers the stand-in ODBC driver under the writer's
// default driver name, a CSV and a graph readCSV -> TeradataWriter -> writeCSV; and the `ombrix` and
// `fastload` commands run as child processes with that folder as their world.

#include "tests/support/graphrunsetup.h"
#include "standins/tddb/tddatabase.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline constexpr char loaderPassword[] = "Check-pw 7";

struct CommandResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

class LoadEnv : public ::testing::Test
{
public:
    void SetUp() override
    {
        if (!pluginModuleBuilt())
            GTEST_SKIP() << "the plug-in module is not part of this build";
        newSystem();
    }

    // A fresh folder: the database with its user, the ODBC set-up, no graph, no CSV.
    void newSystem()
    {
        world = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(world->isValid());
        ASSERT_NO_FATAL_FAILURE(createLoaderDatabase(world->filePath(QStringLiteral("local.sqlite")), loaderPassword));
        write(QStringLiteral("odbcinst.ini"), QByteArray("[Teradata]\nDriver = " ODBC_DRIVER_PATH "\nDontDLClose = 1\n"));
        write(QStringLiteral("odbc.ini"), QByteArray());
        // The user settings (FastLoad path fallback, ODBC driver name) of a fresh user.
        QDir(world->path()).mkpath(QStringLiteral("config"));
    }

    void write(const QString &name, const QByteArray &bytes) { writeTestFile(world->filePath(name), bytes); }

    QString path(const QString &name) const { return world->filePath(name); }

    // The graph g.ombrix. `script` empty: the default script.
    struct Graph
    {
        QString table = QStringLiteral("people");
        QString attributes;          // more attributes of the writer
        QString script;              // the Script element's text (escaped here)
        QString createTable = QStringLiteral("CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(10))");
        QString definitions = QStringLiteral("<Def name='name' len='10'/>");
        QString fastLoad = QStringLiteral(FASTLOAD_PATH);
        QString file = QStringLiteral("g.ombrix");
    };
    void writeGraph(const Graph &g)
    {
        const auto escaped = [](QString t) {
            return t.replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"))
                .replace(QLatin1Char('>'), QLatin1String("&gt;"));
        };
        QString writer = QStringLiteral("<TeradataWriter id='2' version='2.08' tableName='%1' login='loader' tdPID='local' "
                                        "fastLoadPath='%2'%3>\n")
                             .arg(g.table, g.fastLoad, g.attributes);
        if (!g.script.isEmpty())
            writer += QStringLiteral("<Script>%1</Script>\n").arg(escaped(g.script));
        if (!g.createTable.isEmpty())
            writer += QStringLiteral("<CreateTable>%1</CreateTable>\n").arg(escaped(g.createTable));
        if (!g.definitions.isEmpty())
            writer += QStringLiteral("<Definitions>%1</Definitions>\n").arg(g.definitions);
        writer += QStringLiteral("</TeradataWriter>\n");
        write(g.file, (QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n<OmbrixGraph version='1'>\n"
                                      "<readCSV id='1' version='1' file='in.csv'/>\n")
                       + writer + QStringLiteral("<writeCSV id='3' version='1' file='out.csv'/>\n</OmbrixGraph>\n"))
                          .toUtf8());
    }

    QProcessEnvironment environment(const QString &password = QString::fromLatin1(loaderPassword)) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMBRIX_DEFAULT_PASSWORD"), password);
        env.insert(QStringLiteral("OMBRIX_TD_DATA_DIR"), world->path());
        env.insert(QStringLiteral("ODBCSYSINI"), world->path());
        env.insert(QStringLiteral("ODBCINI"), world->filePath(QStringLiteral("odbc.ini")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), world->filePath(QStringLiteral("config")));
        return env;
    }

    CommandResult run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                      const QByteArray &input = QByteArray())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        CommandResult r;
        if (!p.waitForStarted(30000))
            return r;
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    CommandResult ombrix(const QStringList &arguments, const QProcessEnvironment &env)
    {
        return run(QStringLiteral(OMBRIX_EXECUTABLE), arguments, env);
    }
    CommandResult ombrix(const QStringList &arguments) { return ombrix(arguments, environment()); }

    // Runs a script through the `fastload` stand-in, logged on as loader.
    CommandResult fastload(const QString &statements)
    {
        return run(QStringLiteral(FASTLOAD_PATH), {QStringLiteral("-i"), QStringLiteral("UTF8"), QStringLiteral("-c"), QStringLiteral("UTF8")},
                   environment(),
                   (QStringLiteral("logon local/loader,") + QLatin1String(loaderPassword) + QStringLiteral(";\n") + statements
                    + QStringLiteral("logoff;\n"))
                       .toUtf8());
    }

    // Runs SQL on the database as the admin command would; true on failure.
    bool sql(const QString &statement)
    {
        tddb::Database db;
        if (db.open(world->filePath(QStringLiteral("local.sqlite"))))
            return true;
        return db.execute(statement);
    }

    // A load left paused on `table` with the default script's error tables: the table is created empty
    // (when missing) and a FastLoad begins loading it and logs off.
    void leaveLocked(const QString &table, const QString &create)
    {
        if (!create.isEmpty())
            ASSERT_FALSE(sql(create));
        const CommandResult r = fastload(QStringLiteral("begin loading %1 errorfiles %1_Ombrix_error_1, %1_Ombrix_error_2;\n").arg(table));
        ASSERT_TRUE(r.out.contains(QStringLiteral("FastLoad Paused"))) << r.out.toStdString();
    }

    // The rows of a table (first column of each), or an error text.
    QStringList firstColumn(const QString &table)
    {
        tddb::Database db;
        tddb::ResultSet rows;
        if (db.open(world->filePath(QStringLiteral("local.sqlite"))) || db.tableRows(table, &rows))
            return {QStringLiteral("error: ") + db.lastError().message};
        QStringList out;
        for (const QVariantList &r : rows.rows)
            out << r.value(0).toString();
        return out;
    }

    // Everything the database file holds, read with SQLite itself (so a load's lock, the stored CREATE
    // texts and the catalog count too, whatever journal the file uses): every table, in name order, with
    // every row.
    QStringList databaseContents() const
    {
        QStringList out;
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(world->filePath(QStringLiteral("local.sqlite")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return {QStringLiteral("cannot open")};
        }
        const auto each = [&](const QString &sql, const std::function<void(sqlite3_stmt *)> &row) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW)
                    row(st);
            sqlite3_finalize(st);
        };
        QStringList tables;
        each(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
             [&](sqlite3_stmt *st) { tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))); });
        for (const QString &t : std::as_const(tables)) {
            out << QStringLiteral("table ") + t;
            each(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t), [&](sqlite3_stmt *st) {
                QStringList cells;
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    cells << QString::fromUtf8(QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)).toHex());
                out << cells.join(QLatin1Char('|'));
            });
        }
        sqlite3_close(db);
        return out;
    }

    std::unique_ptr<QTemporaryDir> world;
};
