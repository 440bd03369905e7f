#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// Leak reports would be dominated by Qt's and GLib's process-lifetime allocations. Set here, not
// through the environment, so that every way of starting a test binary gets it. Weak, so that a
// test executable can give options of its own.
extern "C" __attribute__((weak)) const char *__asan_default_options()
{
    return "detect_leaks=0";
}
#endif

int main(int argc, char **argv)
{
    // Test discovery runs the binary without the test environment, so set the platform here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationName(QStringLiteral("Quarnby"));
    return RUN_ALL_TESTS();
}
