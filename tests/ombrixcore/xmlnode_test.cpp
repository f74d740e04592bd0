#include "xmlnode.h"

#include <QTextStream>
#include <gtest/gtest.h>

TEST(XmlNode, AbsentAndEmptyAttributesDiffer)
{
    const XMLNode root = XMLNode::parseString(QStringLiteral("<a x='' y='1'/>"));
    ASSERT_FALSE(root.isEmpty());
    ASSERT_NE(root.getAttribute("x"), nullptr);
    EXPECT_TRUE(root.getAttribute("x")->isEmpty());
    EXPECT_EQ(root.getAttribute("z"), nullptr);
    EXPECT_EQ(xmltoi(root.getAttribute("y"), 7), 1);
    EXPECT_EQ(xmltoi(root.getAttribute("z"), 7), 7);
}
