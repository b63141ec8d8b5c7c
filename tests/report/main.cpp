#include "tst_layout.h"
#include "tst_preview.h"

#include "editor/apptest.h"

int main(int argc, char** argv) {
    papyrant::Application app(argc, argv);
    papyrant::Startup::loadTranslations(app);
    QApplication::setQuitOnLastWindowClosed(false);
    int failures = 0;
    {
        LayoutTest layout;
        failures += QTest::qExec(&layout, argc, argv);
    }
    {
        PreviewTest preview;
        failures += QTest::qExec(&preview, argc, argv);
    }
    return failures;
}
