// The entry of test executables that draw: a widget application, so that fonts, icons, pixmaps and
// windows work. Offscreen unless told otherwise: tests never open windows on the user's screen, and
// listing the tests at build time happens without any display.
#include <QApplication>

#include "TestShards.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    forgetTheShardOnceChosen();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Web views in tests: the suite runs as root in CI, where the engine's sandbox cannot start,
    // and without a GPU. Only the tests' own environment changes; the app keeps its sandbox.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    // The application object ended the app's shared services as it went: the process ends as any
    // program does.
    return result;
}
