/*
 * Checks the style file parser, first on small texts built in memory and then on the styles
 * shipped as resources. A minimal valid text is the base: good cases add to it, and nearly all bad
 * cases break it in a single place, so that a failure points at one rule. A parse result tests
 * false on failure, and the reason comes back through the error string. The shipped palettes are
 * mostly judged by contrast ratio, not by fixed colours, so a style can be retouched as long as it
 * stays readable.
 */
#include "styles/stylefile.h"
#include "styles/stylemanager.h"

#include <QFile>
#include <QTest>

using papyrant::contrastRatio;
using papyrant::parseStyleFile;

namespace {

// The header line, the name straight after it and ten colours. Tests below edit this text by
// replacing exact pieces such as "#3366cc" or "name=Probe". If those pieces change here, the
// replacements find nothing and the bad cases stay valid, so both must be changed together.
const QByteArray Minimal =
    "PAPYRANT-STYLE 1\n"
    "name=Probe\n"
    "Window=#eeeeee\nWindowText=#111111\nBase=#ffffff\nText=#000000\n"
    "Button=#dddddd\nButtonText=#111111\nHighlight=#3366cc\nHighlightedText=#ffffff\n"
    "ToolTipBase=#ffffe1\nToolTipText=#000000\n";

// Gives empty bytes if the resource cannot be opened. The parser refuses those too, so a missing
// style shows up as a failed parse.
QByteArray readResource(const QString& name) {
    QFile f(papyrant::StyleManager::ResourceFolder + u'/' + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestStyleFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { (void)papyrant::StyleManager::instance(); } // links the style resources
    void minimalFileDerivesTheRest();
    void groupsAndStyleSheet();
    void invalid_data();
    void invalid();
    void shippedStyles_data();
    void shippedStyles();
};

void TestStyleFile::minimalFileDerivesTheRest() {
    QString error;
    const auto style = parseStyleFile(Minimal, &error);
    // Leaves the test with the parser's reason before the result is dereferenced below.
    QVERIFY2(style, qPrintable(error));
    QCOMPARE(style->name, QStringLiteral("Probe"));
    QVERIFY(style->styleSheet.isEmpty());
    const QPalette& p = style->palette;
    // A colour written without a group must hold in all three groups, including Disabled, where
    // only text is dimmed.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(p.color(group, QPalette::Window), QColor(0xee, 0xee, 0xee));
        QCOMPARE(p.color(group, QPalette::ToolTipBase), QColor(0xff, 0xff, 0xe1));
        // Bevel shades come from the button colour, lighter and darker.
        QVERIFY(p.color(group, QPalette::Light).lightness() >
                p.color(group, QPalette::Button).lightness());
        QVERIFY(p.color(group, QPalette::Dark).lightness() <
                p.color(group, QPalette::Button).lightness());
        // Not among the ten colours given, so the palette has to get it from elsewhere.
        QVERIFY(p.color(group, QPalette::PlaceholderText).isValid());
    }
    // Disabled text is dimmed towards its background but still differs from it.
    for (auto [fore, back] : {std::pair{QPalette::Text, QPalette::Base},
                              std::pair{QPalette::WindowText, QPalette::Window},
                              std::pair{QPalette::ButtonText, QPalette::Button}}) {
        // Compares each text colour with its own background, once enabled and once disabled,
        // because dimming is relative to what lies behind the text.
        const double enabled =
            contrastRatio(p.color(QPalette::Active, fore), p.color(QPalette::Active, back));
        const double disabled =
            contrastRatio(p.color(QPalette::Disabled, fore), p.color(QPalette::Disabled, back));
        // The limit works both ways: below the enabled ratio means dimmed, and above 1.5 keeps the
        // text apart from its background, since equal colours have a ratio of 1.
        QVERIFY2(disabled < enabled && disabled > 1.5, qPrintable(QString::number(disabled)));
    }
}

void TestStyleFile::groupsAndStyleSheet() {
    QByteArray data = Minimal;
    // From here on the text has CR LF breaks, which must not end up in names or colours.
    data.replace('\n', "\r\n");
    // A group in front of the role changes that group only: Inactive.Highlight becomes #aaaaaa
    // while the active one keeps #3366cc. The comment and the blank line are skipped, and what
    // follows [stylesheet] is no longer read as entries.
    data += "; a comment\r\n\r\nDisabled.Text=#999999\r\nInactive.Highlight=#aaaaaa\r\n"
            "[stylesheet]\r\nQToolBar { background: #123456; }\r\n";
    const auto style = parseStyleFile(data);
    QVERIFY(style);
    QCOMPARE(style->palette.color(QPalette::Disabled, QPalette::Text), QColor(0x99, 0x99, 0x99));
    QCOMPARE(style->palette.color(QPalette::Inactive, QPalette::Highlight),
             QColor(0xaa, 0xaa, 0xaa));
    QCOMPARE(style->palette.color(QPalette::Active, QPalette::Highlight), QColor(0x33, 0x66, 0xcc));
    // The line break at the end of the style sheet is not part of the result.
    QCOMPARE(style->styleSheet, QStringLiteral("QToolBar { background: #123456; }"));
}

void TestStyleFile::invalid_data() {
    QTest::addColumn<QByteArray>("data");
    QByteArray noName = Minimal;
    noName.replace("name=Probe\n", "");
    // The name is there, but behind the colours. Its place counts, not just its presence.
    QByteArray nameLater = noName + "name=Probe\n";
    QByteArray emptyName = Minimal;
    emptyName.replace("name=Probe", "name=  ");
    QByteArray noHighlight = Minimal;
    // Takes out the Highlight line only; HighlightedText stays, as the match includes the equals
    // sign and the colour.
    noHighlight.replace("Highlight=#3366cc\n", "");
    QByteArray shortColour = Minimal;
    shortColour.replace("#3366cc", "#3366c");
    QByteArray namedColour = Minimal;
    namedColour.replace("#3366cc", "blue");
    QByteArray notUtf8 = Minimal;
    // The byte 0xf6 followed by "b" is not valid UTF-8. The literal is split because a hex escape
    // takes in all hex digits that follow it, and "b" and "e" are hex digits.
    notUtf8.replace("Probe", "Pr\xf6"
                             "be");
    QTest::newRow("empty") << QByteArray();
    // mid(16) cuts off "PAPYRANT-STYLE 1", which is 16 characters long, and keeps its line break,
    // so only the header differs.
    QTest::newRow("VCL style header") << QByteArray("VCL_STYLE 2.0") + Minimal.mid(16);
    // replace() changes the array it is called on, so it works on a copy and leaves the shared
    // constant as it is.
    QTest::newRow("other version") << QByteArray(Minimal).replace("STYLE 1", "STYLE 2");
    QTest::newRow("blank before header") << QByteArray("\n") + Minimal;
    QTest::newRow("no name") << noName;
    QTest::newRow("name not first") << nameLater;
    QTest::newRow("empty name") << emptyName;
    QTest::newRow("required colour missing") << noHighlight;
    QTest::newRow("short colour") << shortColour;
    QTest::newRow("colour by name") << namedColour;
    QTest::newRow("unknown role") << Minimal + "Glow=#ffffff\n";
    QTest::newRow("unknown group") << Minimal + "Hover.Text=#ffffff\n";
    // NColorRoles and NoRole are names in Qt's colour role enumeration without being colours.
    // Looking a name up in the enumeration is therefore not enough to accept it.
    QTest::newRow("no role count") << Minimal + "NColorRoles=#ffffff\n";
    QTest::newRow("no role") << Minimal + "NoRole=#ffffff\n";
    QTest::newRow("line without entry") << Minimal + "Window #ffffff\n";
    QTest::newRow("not UTF-8") << notUtf8;
    // A comment line would otherwise be skipped, so it is the 300 KiB alone that makes this text
    // invalid.
    QTest::newRow("huge") << Minimal + "; " + QByteArray(300 * 1024, 'x') + "\n";
}

void TestStyleFile::invalid() {
    QFETCH(QByteArray, data);
    QString error;
    QVERIFY(!parseStyleFile(data, &error));
    // A refusal must also say why.
    QVERIFY(!error.isEmpty());
}

// Resource name, display name and whether the style is meant to be dark. The tags match the
// resource names, so a failed row names the file.
void TestStyleFile::shippedStyles_data() {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    QTest::newRow("AMETHYSTKAMRI") << "AMETHYSTKAMRI"
                                   << "Amethyst Kamri" << false;
    QTest::newRow("AQUALIGHTSLATE") << "AQUALIGHTSLATE"
                                    << "Aqua Light Slate" << false;
    QTest::newRow("CYANNIGHT") << "CYANNIGHT"
                               << "Cyan Night" << true;
    QTest::newRow("LAVENDERCLASSICO") << "LAVENDERCLASSICO"
                                      << "Lavender Classico" << false;
    QTest::newRow("LUNA") << "LUNA"
                          << "Luna" << false;
    QTest::newRow("OBSIDIAN") << "OBSIDIAN"
                              << "Obsidian" << true;
    QTest::newRow("SAPPHIREKAMRI") << "SAPPHIREKAMRI"
                                   << "Sapphire Kamri" << true;
    QTest::newRow("SILVER") << "SILVER"
                            << "Silver" << false;
    QTest::newRow("SLATECLASSICO") << "SLATECLASSICO"
                                   << "Slate Classico" << false;
    QTest::newRow("SMOKEYQUARTZKAMRI") << "SMOKEYQUARTZKAMRI"
                                       << "Smokey Quartz Kamri" << true;
    // The resource WINDOWS holds the style "Windows10". The plain name "Windows" belongs to the
    // native look, which has no style file.
    QTest::newRow("WINDOWS") << "WINDOWS"
                             << "Windows10" << false;
    QTest::newRow("WINDOWSDARK") << "WINDOWSDARK"
                                 << "Windows10 Dark" << true;
}

// Every shipped style loads, carries its display name and is readable: text on every
// background it is drawn on, selected text, tooltips, and disabled entries that are dimmer than
// enabled ones yet still legible.
void TestStyleFile::shippedStyles() {
    QFETCH(QString, resource);
    QFETCH(QString, name);
    QFETCH(bool, dark);
    QString error;
    const auto style = parseStyleFile(readResource(resource), &error);
    QVERIFY2(style, qPrintable(error));
    QCOMPARE(style->name, name);
    const QPalette& p = style->palette;
    // A lightness below 0.4 counts as dark. Window and text area are both checked, so a style
    // cannot be dark in one and light in the other.
    QCOMPARE(p.color(QPalette::Window).lightnessF() < 0.4, dark);
    QCOMPARE(p.color(QPalette::Base).lightnessF() < 0.4, dark);
    // Text appears twice because lists may draw it on the base colour and on the alternate one.
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
    };
    // Disabled is left out, as its text is dimmed on purpose and has limits of its own below.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        for (auto [fore, back] : pairs) {
            const double ratio = contrastRatio(p.color(group, fore), p.color(group, back));
            QVERIFY2(ratio >= 4.5,
                     qPrintable(QStringLiteral("%1 on %2: %3").arg(fore).arg(back).arg(ratio)));
        }
        QVERIFY(contrastRatio(p.color(group, QPalette::Link), p.color(group, QPalette::Base)) >=
                3.0);
    }
    for (auto [fore, back] : {std::pair{QPalette::WindowText, QPalette::Window},
                              std::pair{QPalette::Text, QPalette::Base},
                              std::pair{QPalette::ButtonText, QPalette::Button}}) {
        const double disabled =
            contrastRatio(p.color(QPalette::Disabled, fore), p.color(QPalette::Disabled, back));
        const double enabled =
            contrastRatio(p.color(QPalette::Active, fore), p.color(QPalette::Active, back));
        // Dimming must be visible but not too strong: with an enabled ratio of 12, the disabled
        // one has to be at least 2 and below 9.
        QVERIFY2(disabled >= 2.0 && disabled < enabled * 0.75,
                 qPrintable(QStringLiteral("disabled %1 on %2: %3 (enabled %4)")
                                .arg(fore)
                                .arg(back)
                                .arg(disabled)
                                .arg(enabled)));
    }
    // The selection stands out from the text area around it.
    QVERIFY(contrastRatio(p.color(QPalette::Highlight), p.color(QPalette::Base)) >= 1.8);
}

QTEST_MAIN(TestStyleFile)
#include "tst_stylefile.moc"
