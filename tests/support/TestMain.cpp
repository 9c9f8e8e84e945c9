// The entry of every test executable: a QApplication-free core application unless a test
// executable provides a GUI one itself, so that event loops, timers and sockets work.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
