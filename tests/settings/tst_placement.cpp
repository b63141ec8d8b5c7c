/*
 * Checks how a stored window rectangle is fitted to the work areas of the screens before the
 * window opens. A data slot builds rows of stored bounds, work areas and expected bounds, and the
 * test slot runs once per row, passing the first two to reachableBounds and comparing the result
 * with the third. The rows share no state, so one can be added or removed alone.
 */
#include "settings/windowplacement.h"

#include <QTest>

using papyrant::reachableBounds;

using Areas = QList<QRect>;
// Lets addColumn and QFETCH carry the list by its metatype.
Q_DECLARE_METATYPE(Areas)

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void reachable_data();
    void reachable();
};

void TestPlacement::reachable_data() {
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<Areas>("workAreas"); // the primary screen's first
    QTest::addColumn<QRect>("opened");
    const Areas one{QRect(0, 0, 1600, 1000)};
    const Areas panelAtTop{QRect(0, 30, 1600, 970)};
    const Areas twoSideBySide{QRect(0, 0, 1600, 1000), QRect(1600, 0, 1920, 1080)};
    const Areas secondAbove{QRect(0, 0, 1600, 1000), QRect(0, -1080, 1920, 1080)};
    const Areas primaryOnTheRight{QRect(1920, 0, 1600, 1000), QRect(0, 0, 1920, 1080)};
    const Areas mirrored{QRect(0, 0, 1600, 1000), QRect(0, 0, 1600, 1000)};

    // Reachable: exactly as stored, however far past an edge the rest of the window lies.
    QTest::newRow("defaults") << QRect(5, 5, 870, 580) << one << QRect(5, 5, 870, 580);
    QTest::newRow("left -20") << QRect(-20, 5, 1024, 580) << one << QRect(-20, 5, 1024, 580);
    // Size is kept here although it exceeds the screen, since the window can be reached; compare
    // the rows further down where it is cut.
    QTest::newRow("larger than the screen")
        << QRect(2, 16, 3000, 2000) << one << QRect(2, 16, 3000, 2000);
    // The limit itself: 1600 - 1500 leaves 100 pixels in view.
    QTest::newRow("100 pixels on the right")
        << QRect(1500, 40, 800, 500) << one << QRect(1500, 40, 800, 500);
    QTest::newRow("100 pixels on the left")
        << QRect(-700, 40, 800, 500) << one << QRect(-700, 40, 800, 500);
    // Rows run from 0 to 999, so 999 is the last one that still counts.
    QTest::newRow("title bar at the bottom row")
        << QRect(100, 999, 800, 500) << one << QRect(100, 999, 800, 500);
    // At 60 wide it can never show 100 pixels, so its full width is enough.
    QTest::newRow("narrow, all of its top edge")
        << QRect(10, 10, 60, 40) << one << QRect(10, 10, 60, 40);
    QTest::newRow("on the second screen")
        << QRect(2000, 100, 800, 500) << twoSideBySide << QRect(2000, 100, 800, 500);
    // Neither screen shows 100 pixels, but 60 + 60 = 120 does, so the widths are added up.
    QTest::newRow("across two screens, 60 pixels on each")
        << QRect(1540, 100, 120, 300) << twoSideBySide << QRect(1540, 100, 120, 300);
    QTest::newRow("on a screen above the primary")
        << QRect(100, -900, 800, 500) << secondAbove << QRect(100, -900, 800, 500);
    // With an empty list there is no primary area to move into, and the bounds come back
    // unchanged.
    QTest::newRow("no screen known")
        << QRect(9000, 9000, 800, 500) << Areas{} << QRect(9000, 9000, 800, 500);

    // Unreachable: into the primary work area by the shortest way, the size kept where it fits.
    QTest::newRow("left 3000 on a 1600-pixel screen")
        << QRect(3000, 40, 800, 500) << one << QRect(800, 40, 800, 500);
    // One pixel short of the limit, so the right edge is brought to the screen's: 1600 - 800 =
    // 800.
    QTest::newRow("99 pixels on the right")
        << QRect(1501, 40, 800, 500) << one << QRect(800, 40, 800, 500);
    QTest::newRow("99 pixels on the left")
        << QRect(-701, 40, 800, 500) << one << QRect(0, 40, 800, 500);
    QTest::newRow("title bar above the screen")
        << QRect(100, -30, 800, 500) << one << QRect(100, 0, 800, 500);
    QTest::newRow("below the screen")
        << QRect(100, 1000, 800, 500) << one << QRect(100, 500, 800, 500);
    // Row 10 is on the screen but outside the work area, which starts at 30.
    QTest::newRow("title bar under the panel")
        << QRect(100, 10, 800, 500) << panelAtTop << QRect(100, 30, 800, 500);
    QTest::newRow("monitor gone, larger than the primary")
        << QRect(3000, 50, 2000, 1200) << one << QRect(0, 0, 1600, 1000);
    // Each dimension is cut on its own: width 2000 becomes 1600, while height 500 and top 100
    // stay.
    QTest::newRow("monitor gone, wider only")
        << QRect(-2500, 100, 2000, 500) << one << QRect(0, 100, 1600, 500);
    // The primary is first in the list though it lies on the right, so the target is x 1920, not
    // 0.
    QTest::newRow("back onto the primary, not the nearest screen")
        << QRect(-3000, 100, 800, 500) << primaryOnTheRight << QRect(1920, 100, 800, 500);
    // 50 pixels show; counting both copies would give 100 and wrongly leave the window in place.
    QTest::newRow("mirrored screens count once")
        << QRect(1550, 100, 800, 500) << mirrored << QRect(800, 100, 800, 500);
    // Coordinates near the int limits must still give 1600 - 870 = 730 and top 0.
    QTest::newRow("extreme stored values")
        << QRect(INT32_MAX - 1000, INT32_MIN, 870, 580) << one << QRect(730, 0, 870, 580);
}

void TestPlacement::reachable() {
    QFETCH(QRect, stored);
    QFETCH(Areas, workAreas);
    QFETCH(QRect, opened);
    QCOMPARE(reachableBounds(stored, workAreas), opened);
}

// Needs no display, as the screens are plain rectangles.
QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
