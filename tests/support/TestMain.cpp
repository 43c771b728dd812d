// gtest's main() with the Qt application the test executable asks for (kestavon_add_test's
// APP): a QApplication on the offscreen platform for the window, a QCoreApplication for the
// serial layer, watched files and child processes, or none for the protocol's values.
#include "TestHome.h"

#include <gtest/gtest.h>

#if defined(KESTAVON_TEST_APP_WIDGETS)
#include <QApplication>
#elif defined(KESTAVON_TEST_APP_CORE)
#include <QCoreApplication>
#elif !defined(KESTAVON_TEST_APP_NONE)
#error "KESTAVON_TEST_APP_NONE, _CORE or _WIDGETS: kestavon_add_test sets one"
#endif

int main(int argc, char** argv) {
    kestavon::test::useOwnUserFolders();
#if defined(KESTAVON_TEST_APP_WIDGETS)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
#elif defined(KESTAVON_TEST_APP_CORE)
    QCoreApplication app(argc, argv);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
