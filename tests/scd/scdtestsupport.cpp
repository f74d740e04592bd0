#include "scdtestsupport.h"
#include "standins/ombrixcore/mainui.h"
#include "passwords/passwordcipher.h"
#include "standins/ombrixcore/xmlnode.h"
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString decryptStored(const QByteArray &base64)
{
    const QByteArray bytes = QByteArray::fromBase64(base64);
    QString text;
    if (bytes.isEmpty() || decryptPassword(bytes.constData(), qint32(bytes.size()), text) != 0 || text.isEmpty())
        return QStringLiteral("{undecryptable}");
    return text;
}

QByteArray maskEncrypted(const QByteArray &graph)
{
    // Attributes that always hold the encrypted form, and the cstring that ep='1' marks as encrypted.
    static const QRegularExpression encrypted(
        QStringLiteral("( password=| passwordc=| ep='1' cstring=)'([A-Za-z0-9+/=]+)'"));
    QString text = QString::fromUtf8(graph);
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch &m : encrypted.globalMatch(text)) {
        out += QStringView(text).mid(last, m.capturedStart(2) - last);
        out += QStringLiteral("{decrypted:") + decryptStored(m.captured(2).toLatin1()) + u'}';
        last = m.capturedEnd(2);
    }
    out += QStringView(text).mid(last);
    return out.toUtf8();
}

void GeneratorTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    qputenv("OMBRIX_GRAPHAPPS_DIR", dir.path().toUtf8());
    QDir().mkpath(graphApps());
    QDir().mkpath(dir.path() + QStringLiteral("/out"));
    MainUI::setLogLevel(0);
    MainUI::setLogSink([this](int level, const QString &text) { log.append({level, text}); });
    freshAction();
}

void GeneratorTest::freshAction()
{
    log.clear();
    gp.runState = GlobalParameters::Running;
    action = std::make_unique<SCDWizard>(XMLNode::emptyNode(), &gp);
    action->settings.ombrixFile = outputPath();
    action->setRunFunction();
}

void GeneratorTest::TearDown()
{
    MainUI::setLogSink({});
    qunsetenv("OMBRIX_GRAPHAPPS_DIR");
}

void GeneratorTest::installTemplates()
{
    const QDir source(QStringLiteral(OMBRIX_GRAPHAPPS_SOURCE_DIR));
    const QStringList names = source.entryList({QStringLiteral("SCD*_1k_*.ombrix")}, QDir::Files);
    ASSERT_EQ(names.size(), 14);
    for (const QString &name : names)
        ASSERT_TRUE(QFile::copy(source.filePath(name), graphApps() + u'/' + name)) << name.toStdString();
}

void GeneratorTest::run()
{
    ASSERT_NE(action->runFunction, nullptr);
    EXPECT_TRUE(action->runFunction(action.get()));
}

QStringList GeneratorTest::logAt(int level) const
{
    QStringList lines;
    for (const auto &[l, text] : log)
        if (l == level)
            lines << text;
    return lines;
}

bool GeneratorTest::failedWith(const QString &message) const
{
    // Exactly one error of the generator's; the host's writer may add its own when it cannot create the file.
    const QStringList errors = logAt(MainUI::Error);
    EXPECT_EQ(errors.count(message), 1) << ::testing::PrintToString(errors);
    EXPECT_EQ(gp.runState.load(), int(GlobalParameters::Failed));
    EXPECT_EQ(action->hasError, 1);
    EXPECT_FALSE(QFile::exists(outputPath()));
    return errors.count(message) == 1 && gp.runState.load() == GlobalParameters::Failed && action->hasError == 1 &&
           !QFile::exists(outputPath());
}
