// The main of the tests below the window: a QCoreApplication, as the parts
// there need no more (timers, local sockets and processes work with it).
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
