#include "common/TestHelpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vz {
namespace {

// The tests here must show that the parts below the window need no GUI:
// nothing of Qt's GUI modules may be loaded into the process.
TEST(CoreTestMain, RunsWithoutAnyGuiModule)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_STREQ(QCoreApplication::instance()->metaObject()->className(), "QCoreApplication");
    const QByteArray maps = test::readAll(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.contains("libQt6Core")) << "the check reads the loaded libraries";
    EXPECT_FALSE(maps.contains("libQt6Gui"));
    EXPECT_FALSE(maps.contains("libQt6Widgets"));
}

} // namespace
} // namespace vz
