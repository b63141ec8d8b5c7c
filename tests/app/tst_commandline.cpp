// The program's arguments: the real binary for what it prints and how it ends, the parser for
// the file it hands to the start.
#include "app/commandline.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// The binary runs here without a display, so handing it a file only leads to the message about the
// missing display. Which file the start would receive is therefore read from CommandLine::file, in
// this process.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void binary_data();
    void binary();
    void fileHandedToStart_data();
    void fileHandedToStart();
};

namespace {

// Ends the error output when the arguments are wrong. The message about a missing display comes
// without it, since the arguments were right.
const QString Usage = QStringLiteral("Aufruf: papyrant [--help] [--version] [DATEI]\n");

} // namespace

// Help and version end with 0 and write only to standard output; the other rows end with 2 and
// write only to standard error.
void TestCommandLine::binary_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // the start of standard output
    QTest::addColumn<QString>("err"); // all of standard error
    const QString help = QStringLiteral("Aufruf: papyrant [--help] [--version] [DATEI]\n"
                                        "Papyrant, ein einfacher Texteditor.\n");
    const QString version = QStringLiteral("Papyrant, Version 2020.4.20.1\n");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help << QString();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << QString();
    QTest::newRow("--help beside a file")
        << QStringList{"brief.txt", "--help"} << 0 << help << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
    QTest::newRow("-v") << QStringList{"-v"} << 0 << version << QString();
    // "fusion" belongs to -style. Taken for a file or an unknown argument, it would lead to an
    // error instead of the version.
    QTest::newRow("Qt's own option before --version")
        << QStringList{"-style", "fusion", "--version"} << 0 << version << QString();
    QTest::newRow("unknown long option") << QStringList{"--gibtsnicht"} << 2 << QString()
                                         << "papyrant: unbekannte Option „--gibtsnicht“\n" + Usage;
    // The unknown option is reported even though a file is given and no display exists, so the
    // arguments are judged before the display is looked for.
    QTest::newRow("unknown short option") << QStringList{"-x", "brief.txt"} << 2 << QString()
                                          << "papyrant: unbekannte Option „-x“\n" + Usage;
    QTest::newRow("value for an option without one")
        << QStringList{"--help=ja"} << 2 << QString()
        << "papyrant: die Option „--help“ nimmt keinen Wert an\n" + Usage;
    QTest::newRow("two files") << QStringList{"a.txt", "b.txt"} << 2 << QString()
                               << "papyrant: nur eine Datei kann geöffnet werden\n" + Usage;
    QTest::newRow("a file, but no display")
        << QStringList{"brief.txt"} << 2 << QString()
        << "papyrant: keine Anzeige gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt); "
           "bitte in einer Desktop-Sitzung starten.\n";
}

// Without any display: these never need one, and none of Qt's English texts shows.
void TestCommandLine::binary() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, as it could name a platform such as offscreen, which needs no
    // display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PAPYRANT_BINARY), arguments);
    QVERIFY(process.waitForStarted());
    if (!process.waitForFinished(20000)) {
        // kill() only requests the end; the second wait lets the process finish before its
        // QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        QFAIL("the program did not end");
    }
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(stdErr, err);
    QCOMPARE(process.exitCode(), exitCode);
    // Every string starts with an empty one, so the rows that expect no output need an exact
    // comparison; the help text may go on after the expected start.
    if (out.isEmpty())
        QCOMPARE(stdOut, QString());
    else
        QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
    for (const char* english : {"Usage", "Displays", "Options:", "Arguments:"})
        QVERIFY2(!stdOut.contains(QLatin1String(english)), english);
}

void TestCommandLine::fileHandedToStart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("absolute") << QStringList{"/tmp/brief.txt"} << "/tmp/brief.txt";
    // The path stays as typed and is not made absolute.
    QTest::newRow("relative") << QStringList{"Ordner/brief.txt"} << "Ordner/brief.txt";
    QTest::newRow("with spaces and umlauts")
        << QStringList{"Grüße an alle.txt"} << "Grüße an alle.txt";
    // After "--" a leading minus no longer makes an option, which is the way to open such a file.
    QTest::newRow("after --") << QStringList{"--", "-minus.txt"} << "-minus.txt";
    // Qt's options come in three forms: -platform takes the next argument, --style=fusion carries
    // its value and -reverse has none. Only brief.txt is left as the file.
    QTest::newRow("beside Qt's own options")
        << QStringList{"-platform", "offscreen", "brief.txt", "--style=fusion", "-reverse"}
        << "brief.txt";
}

void TestCommandLine::fileHandedToStart() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    papyrant::CommandLine commandLine;
    // The list starts with the program's name, as argv does. A false result is expected in all
    // these rows, since none asks for help or version or contains an error.
    QVERIFY(!commandLine.parse(QStringList{"papyrant"} + arguments, QStringLiteral("1")));
    QCOMPARE(commandLine.file, file);
}

// Runs with a QCoreApplication only, so these tests need no display, and the -platform in the rows
// above reaches nothing but the parser.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
