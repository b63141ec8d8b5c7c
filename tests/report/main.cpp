/*
 * Runs both test objects one after the other in a single process under one application object, and
 * returns the sum of their failure counts as the exit code, so zero means that no object that ran
 * has failed.
 */
#include "tst_layout.h"
#include "tst_preview.h"

#include "editor/apptest.h"

namespace {

// Runs the test object unless the command line names only functions of other objects.
int run(QObject& test, int argc, char** argv) {
    bool named = false;
    bool ours = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // Names behind the first option are not looked at, since they may be an option's value.
        if (arg.startsWith('-'))
            break;
        named = true;
        const qsizetype colon = arg.indexOf(':');
        const QByteArray function = (colon < 0 ? arg : arg.left(colon)) + "()";
        ours = ours || test.metaObject()->indexOfMethod(function.constData()) >= 0;
    }
    if (named && !ours)
        return 0;
    return QTest::qExec(&test, argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    papyrant::Application app(argc, argv);
    papyrant::Startup::loadTranslations(app);
    QApplication::setQuitOnLastWindowClosed(false);
    int failures = 0;
    {
        LayoutTest layout;
        failures += run(layout, argc, argv);
    }
    {
        PreviewTest preview;
        failures += run(preview, argc, argv);
    }
    return failures;
}
