// The entry of every test executable: a QApplication-free core application unless a test
// executable provides a GUI one itself, so that event loops, timers and sockets work. The
// application object ends the app's shared services as it goes, so the process then ends as any
// program does.
#include <QCoreApplication>

#include "TestShards.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    forgetTheShardOnceChosen();
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
