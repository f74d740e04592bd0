#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"
#include "teradata/teradatawriter.h"
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(TeradataWriterIdentity, NamesDescriptionCategoriesAndKeywords)
{
    TeradataWriter w(XMLNode::emptyNode(), nullptr);
    EXPECT_STREQ(w.typeName(), "TeradataWriter");
    EXPECT_EQ(w.getDescription(), QLatin1String("Bulk INSERT into Teradata using the FASTLOAD tool"));
    EXPECT_EQ(w.getCategories(), QStringList{QStringLiteral("Uncommon")});
    const QStringList keywords{"out", "teradata", "database", "sql", "export", "output", "insert", "update", "rows"};
    EXPECT_EQ(w.getKeywords(), keywords);
    EXPECT_EQ(w.getKeywords(), keywords);
}

TEST(TeradataWriterIdentity, HelpPageIsOpenedThroughTheHost)
{
    QStringList log;
    MainUI::setLogSink([&log](int, const QString &text) { log.append(text); });
    TeradataWriter w(XMLNode::emptyNode(), nullptr);
    w.openHelpPage();
    MainUI::setLogSink({});
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(QLatin1String("5_27_19_teradata_writer"))) << log[0].toStdString();
}

UpdateClassWidget *panelFactoryForTest(QWidget *, TeradataWriter *action)
{
    action->settings.tableName = QStringLiteral("panel made");
    return nullptr;
}

TEST(TeradataWriterIdentity, InterfaceComesFromTheRegisteredFactory)
{
    TeradataWriter w(XMLNode::emptyNode(), nullptr);
    EXPECT_EQ(w.createInterface(nullptr), nullptr);
    TeradataWriter::setPanelFactory(panelFactoryForTest);
    w.createInterface(nullptr);
    TeradataWriter::setPanelFactory(nullptr);
    EXPECT_EQ(w.settings.tableName, QLatin1String("panel made"));
}

TEST(TeradataWriterIdentity, NewInstanceReadsTheElement)
{
    GlobalParameters gp;
    TeradataWriter prototype(XMLNode::emptyNode(), nullptr);
    const XMLNode node = XMLNode::parseString(QStringLiteral("<TeradataWriter tableName='T1' fastLoadPath='/fl'/>"));
    std::unique_ptr<ActionItem> made(prototype.newInstance(node, &gp));
    auto *writer = static_cast<TeradataWriter *>(made.get());
    EXPECT_STREQ(writer->typeName(), "TeradataWriter");
    EXPECT_EQ(writer->globalParameters, &gp);
    EXPECT_EQ(writer->settings.tableName, QLatin1String("T1"));
    EXPECT_EQ(writer->settings.fastLoadPath, QLatin1String("/fl"));
    EXPECT_TRUE(prototype.settings.tableName.isEmpty());
}

} // namespace
