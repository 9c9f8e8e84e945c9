// The entry of test executables that draw: a widget application, so that fonts, icons, pixmaps and
// windows work. Offscreen unless told otherwise: tests never open windows on the user's screen, and
// listing the tests at build time happens without any display.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
