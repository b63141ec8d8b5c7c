// The Suchen dialog beside a window manager's frame: run by real_find_frame.sh on an X server of
// its own with openbox, whose process it names in PAPYRANT_WM_PID.
#include "editor/apptest.h"

#include "editor/searchdialog.h"
#include "editor/textarea.h"
#include "editor/textfinder.h"

#include <QLineEdit>
#include <QWindow>

#include <csignal>

using apptest::Started;

namespace {

// The window manager holds still while this lives: what it is asked to do waits until then.
class WindowManagerStopped {
public:
    WindowManagerStopped() : m_pid(qEnvironmentVariableIntValue("PAPYRANT_WM_PID")) {
        if (m_pid > 0)
            ::kill(m_pid, SIGSTOP);
    }
    ~WindowManagerStopped() {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
    }
    bool stopped() const { return m_pid > 0; }

private:
    pid_t m_pid;
};

bool framed(const QWidget* window) {
    const QMargins m = window->windowHandle()->frameMargins();
    return m.top() > 0 && m.left() >= 0 && m.right() >= 0 && m.bottom() >= 0;
}

QRect frameOf(const QWidget* window) {
    return window->geometry().marginsAdded(window->windowHandle()->frameMargins());
}

} // namespace

class TestFindFrame : public QObject {
    Q_OBJECT
private slots:
    void dialogClearsTheMatchWithItsFrame();
};

// The first search after the start can come before the window manager has framed the new
// dialog. The match must stay clear of the dialog as it is once framed, title bar and all.
void TestFindFrame::dialogClearsTheMatchWithItsFrame() {
    Started app;
    TFRM_main* w = app.window();
    QString log;
    for (int id = 0; id < 300; ++id)
        log += QStringLiteral("2026-12-18 01:%1:00 INFO worker-%2 request id=%3 took %4 ms\n")
                   .arg(id / 60 % 60, 2, 10, QChar(u'0'))
                   .arg(id % 17, 2, 10, QChar(u'0'))
                   .arg(id)
                   .arg(id * 37 % 1000);
    w->EDI_text->setText(log);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTRY_VERIFY(framed(w));
    papyrant::TextArea* area = w->EDI_text;
    area->setFocus();
    area->setCursorPosition(0);

    papyrant::SearchDialog* dialog = w->finder()->dialog();
    QRect match;
    {
        WindowManagerStopped still;
        QVERIFY2(still.stopped(), "PAPYRANT_WM_PID names no window manager");
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(dialog->isVisible());
        QVERIFY(!framed(dialog));
        // The request whose line lies under the middle of the dialog, where Qt put it.
        const QRect placed = dialog->geometry();
        const QPoint middle = area->viewport()->mapFromGlobal(placed.center());
        const qsizetype line = area->buffer().paragraphAt(area->positionAt(middle));
        const QString pattern = QStringLiteral("id=%1 ").arg(line);
        apptest::type(dialog->patternEdit(), pattern);
        QTest::keyClick(dialog->patternEdit(), Qt::Key_Return);
        QTRY_VERIFY(!w->finder()->isBusy());
        QCOMPARE(area->storedText(area->selectionStart(), area->selectionEnd()), pattern);
        const QRectF first = area->characterRect(area->selectionStart());
        const QRectF last = area->characterRect(area->selectionEnd() - 1);
        QVERIFY(!first.isEmpty() && !last.isEmpty());
        const QRectF local = first.united(last);
        match = QRect(area->viewport()->mapToGlobal(local.topLeft().toPoint()),
                      area->viewport()->mapToGlobal(local.bottomRight().toPoint()));
        QVERIFY(placed.intersects(match));
    }
    QTRY_VERIFY(framed(dialog));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The window manager frames the dialog where it was first shown and only then takes up the
    // move asked of it meanwhile; a busy machine can show the two apart.
    QTRY_VERIFY2(!frameOf(dialog).intersects(match),
                 qPrintable(QStringLiteral("dialog %1,%2 %3x%4 over the match at %5,%6 %7x%8")
                                .arg(frameOf(dialog).x())
                                .arg(frameOf(dialog).y())
                                .arg(frameOf(dialog).width())
                                .arg(frameOf(dialog).height())
                                .arg(match.x())
                                .arg(match.y())
                                .arg(match.width())
                                .arg(match.height())));
}

PAPYRANT_APP_TEST_MAIN(TestFindFrame)
#include "tst_findframe.moc"
