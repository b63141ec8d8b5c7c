/*
 * Checks how numbers are parsed from profile text and how window settings travel through an INI
 * file. The parser test runs over a table of texts; the other tests use a Papyrant.ini path in a
 * temporary folder of their own, so they share no state and can run in any order. Some put raw
 * bytes in the file and read settings from it, others write settings and compare the file byte for
 * byte. That pins down line breaks, key padding and the place of each line as well as the values.
 */
#include "settings/inifile.h"
#include "settings/profileinteger.h"
#include "settings/windowsettings.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrant;

using testfiles::readAll;
using testfiles::writeAll;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void integer_data();
    void integer();
    void defaultsWithoutFile();
    void readsStoredValues();
    void firstCloseWritesSixEntriesInOrder();
    void keepsOtherSectionsLinesAndPlaces();
    void sectionNamesIgnoreCase();
    void twoUsersKeepTheirOwnSections();
    void failedWriteLeavesFileAndThrows();
};

void TestSettings::integer_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("decimal") << "870" << true << 870;
    QTest::newRow("negative") << "-20" << true << -20;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("leading blanks") << "   12" << true << 12;
    QTest::newRow("leading zeros") << "0007" << true << 7;
    QTest::newRow("0x lower") << "0x400" << true << 1024;
    QTest::newRow("0X upper") << "0X400" << true << 1024;
    QTest::newRow("dollar") << "$ff" << true << 255;
    QTest::newRow("x alone") << "x1A" << true << 26;
    QTest::newRow("X alone") << "XaB" << true << 171;
    QTest::newRow("minus hex") << "-$10" << true << -16;
    QTest::newRow("minus 0x") << "-0x10" << true << -16;
    // Hex text is taken as a 32-bit pattern, so all bits set reads as -1. Decimal text gets no
    // such treatment: 2147483648 further down is refused instead of wrapping.
    QTest::newRow("eight F is -1") << "0xFFFFFFFF" << true << -1;
    QTest::newRow("sign bit") << "$80000000" << true << INT32_MIN;
    // Only significant hex digits count towards the limit. These twelve digits hold the value 1
    // and pass, while $100000000 needs a 33rd bit and fails.
    QTest::newRow("leading hex zeros") << "$000000000001" << true << 1;
    QTest::newRow("nine hex digits") << "$100000000" << false << 0;
    QTest::newRow("int max") << "2147483647" << true << INT32_MAX;
    QTest::newRow("int min") << "-2147483648" << true << INT32_MIN;
    QTest::newRow("above int max") << "2147483648" << false << 0;
    QTest::newRow("below int min") << "-2147483649" << false << 0;
    QTest::newRow("huge") << "99999999999999999999" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("fraction") << "1.5" << false << 0;
    QTest::newRow("trailing text") << "12px" << false << 0;
    // Blanks are skipped in front of a number only; one behind it makes the whole text invalid.
    QTest::newRow("trailing blank") << "12 " << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("0x alone") << "0x" << false << 0;
    QTest::newRow("dollar alone") << "$" << false << 0;
    QTest::newRow("blank after sign") << "- 5" << false << 0;
    QTest::newRow("two signs") << "--5" << false << 0;
    QTest::newRow("bad hex digit") << "0x4G" << false << 0;
}

void TestSettings::integer() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto parsed = parseProfileInteger(text);
    QCOMPARE(parsed.has_value(), valid);
    // A refused text leaves the optional empty, so the 0 in its table row is a filler and is not
    // compared.
    if (valid)
        QCOMPARE(*parsed, value);
}

void TestSettings::defaultsWithoutFile() {
    QTemporaryDir dir;
    const IniFile file(dir.filePath("Papyrant.ini"));
    const WindowSettings s = WindowSettings::read(file, "anna");
    QCOMPARE(s.left, 5);
    QCOMPARE(s.top, 5);
    QCOMPARE(s.height, 580);
    QCOMPARE(s.width, 870);
    QCOMPARE(s.color, 0);
    // Reading alone must not create the file.
    QVERIFY(!QFile::exists(file.path()));
}

void TestSettings::readsStoredValues() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Papyrant.ini");
    // The colon belongs to the key, and names are padded to six characters in front of it: "Left
    // :" is the key and "=" the separator. The section and "height" are spelled in another case
    // than the reader uses, and must be found all the same.
    writeAll(
        path,
        "[anna]\r\nLeft  :=-20\r\nTop   := 7 \r\nheight:=0X400\r\nWidth :=abc\r\nColor :=12\r\n");
    const WindowSettings s = WindowSettings::read(IniFile(path), "ANNA");
    QCOMPARE(s.left, -20);
    QCOMPARE(s.top, 7); // the profile functions drop the blanks around a value
    QCOMPARE(s.height, 1024);
    // "abc" is no number, so the default 870 stands, not 0.
    QCOMPARE(s.width, 870);
    QCOMPARE(s.color, 12);
}

// A new file's bytes, given with '\n': Windows breaks its lines as its profile functions do.
static QByteArray newFile(QByteArray bytes) {
#ifdef Q_OS_WIN
    // Callers must pass bare '\n' only, since an existing "\r\n" would turn into "\r\r\n".
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

void TestSettings::firstCloseWritesSixEntriesInOrder() {
    QTemporaryDir dir;
    IniFile file(dir.filePath("Papyrant.ini"));
    WindowSettings s;
    s.left = -20;
    s.top = 30;
    s.height = 600;
    s.width = 1024;
    s.color = -1;
    s.write(file, "anna");
    // The sixth entry is "-=-", a dash as key and a dash as value, behind the five settings.
    QCOMPARE(readAll(file.path()),
             newFile("[anna]\nLeft  :=-20\nTop   :=30\nHeight:=600\nWidth :=1024\nColor :=-1\n"
                     "-=-\n"));
}

void TestSettings::keepsOtherSectionsLinesAndPlaces() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Papyrant.ini");
    // CR LF lines, a comment, a blank line, a foreign entry inside the section, bytes that are
    // not UTF-8, and a last line without a break.
    const QByteArray before = "; mine\r\n[Other]\r\nkey=\xe4\xf6\xfc\r\n\r\n[anna]\r\nColor :=3\r\n"
                              "Extra=keep me\r\nLeft  :=9\r\n\r\n[Last]\r\nx=1";
    writeAll(path, before);
    IniFile file(path);
    WindowSettings s;
    s.color = 4;
    s.write(file, "anna");
    // Entries already present change where they stand, so Color stays ahead of Left. The missing
    // ones go in behind the section's last entry and before the blank line that parts it from
    // [Last], with the file's own CR LF breaks. Left turns from 9 to 5 because the settings
    // written hold the default.
    const QByteArray after =
        "; mine\r\n[Other]\r\nkey=\xe4\xf6\xfc\r\n\r\n[anna]\r\nColor :=4\r\n"
        "Extra=keep me\r\nLeft  :=5\r\nTop   :=5\r\nHeight:=580\r\nWidth :=870\r\n"
        "-=-\r\n\r\n[Last]\r\nx=1";
    QCOMPARE(readAll(path), after);
    // A second close changes values only, every line in its place.
    s.left = 77;
    s.write(file, "anna");
    QByteArray again = after;
    // "Left  :=5" occurs once in these bytes, so this is the only difference expected; a second
    // "-=-" would fail the comparison.
    again.replace("Left  :=5", "Left  :=77");
    QCOMPARE(readAll(path), again);
}

void TestSettings::sectionNamesIgnoreCase() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Papyrant.ini");
    writeAll(path, "[ANNA]\nLEFT  :=1\n");
    IniFile file(path);
    file.writeInteger("anna", "Left  :", 2);
    // The header keeps its stored spelling, but the entry line takes the caller's key, so LEFT
    // becomes Left.
    QCOMPARE(readAll(path), QByteArray("[ANNA]\nLeft  :=2\n"));
    QCOMPARE(file.readInteger("Anna", "left  :", 0), 2);
}

void TestSettings::twoUsersKeepTheirOwnSections() {
    QTemporaryDir dir;
    IniFile file(dir.filePath("Papyrant.ini"));
    WindowSettings anna;
    anna.left = 100;
    anna.write(file, "anna");
    WindowSettings ben;
    ben.left = 200;
    ben.write(file, "ben");
    WindowSettings empty;
    empty.left = 300;
    // An empty user name gets a section of its own, headed "[]", and must not run into anna's or
    // ben's.
    empty.write(file, "");
    QCOMPARE(WindowSettings::read(file, "anna").left, 100);
    QCOMPARE(WindowSettings::read(file, "ben").left, 200);
    QCOMPARE(WindowSettings::read(file, "").left, 300);
    QVERIFY(readAll(file.path()).contains(newFile("\n[]\nLeft  :=300\n")));
}

void TestSettings::failedWriteLeavesFileAndThrows() {
    QTemporaryDir dir;
    // A folder in the file's place cannot be written, not even by root.
    const QString path = dir.filePath("Papyrant.ini");
    QVERIFY(QDir().mkdir(path));
    IniFile file(path);
    try {
        WindowSettings().write(file, "anna");
        // Reached only if write() came back normally, which would hide the failure from the
        // caller.
        QFAIL("no error");
    } catch (const SettingsWriteError& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("In %1 kann nicht geschrieben werden").arg(path));
    }
    QVERIFY(QFileInfo(path).isDir());
    // Hidden entries are listed too, so a write that goes through a helper file has to remove it
    // when it fails.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"Papyrant.ini"});
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
