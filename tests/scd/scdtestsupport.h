// Shared pieces of the generator tests: a temporary installation folder holding GraphApps/, a graph's
// GlobalParameters with connections, log capture, and the masking of encrypted values in generated graphs.
#pragma once
#include "standins/ombrixcore/globalparameters.h"
#include "scd/scdwizard.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

QByteArray readBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);

// Replaces every encrypted value of a generated graph (password='…', passwordc='…', and the ep='1'
// forms of password and cstring) by "{decrypted:<text>}"; a value that does not decrypt becomes
// "{undecryptable}". The result no longer depends on the run.
QByteArray maskEncrypted(const QByteArray &graph);

// Decrypts one stored (base64) value; "{undecryptable}" when that fails.
QString decryptStored(const QByteArray &base64);

class GeneratorTest : public ::testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;
    // A new action writing to outputPath(), with an empty log and the graph idle.
    virtual void freshAction();

    // Copies the installed templates from the source tree into folder()/GraphApps.
    void installTemplates();
    QString graphApps() const { return dir.path() + QStringLiteral("/GraphApps"); }
    QString outputPath() const { return dir.path() + QStringLiteral("/out/generated.ombrix"); }
    // Runs the action's run function once; expects it to report that it has finished.
    void run();
    QByteArray output() const { return readBytes(outputPath()); }
    bool failedWith(const QString &message) const;   // logged at level 1, runState 5, hasError
    QStringList logAt(int level) const;

    QTemporaryDir dir;
    GlobalParameters gp;
    std::unique_ptr<SCDWizard> action;
    QList<QPair<int, QString>> log;
};
