// Times the text view on large texts: each step is a key sent to the shown view and the repaint
// that follows it. Run on the offscreen platform: QT_QPA_PLATFORM=offscreen bench_view
#include "textview/textview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <functional>

using namespace papyrant;

namespace {

// The clock covers the action and a forced repaint. repaint() paints at once instead of queueing
// an update, so the printed time holds the finished paint without a turn of the event loop.
void step(TextView& view, const char* name, const std::function<void()>& action) {
    QElapsedTimer timer;
    timer.start();
    action();
    view.viewport()->repaint();
    std::printf("  %-22s %8.1f ms\n", name, double(timer.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
}

// One view serves all the steps, so each starts from the text, caret and scroll position the
// previous one left: Backspace takes back the break Enter put in, and Down needs the Ctrl+Home
// before it to have room to move.
void run(const char* title, const QString& text) {
    std::printf("%s: %lld units\n", title, static_cast<long long>(text.size()));
    TextView view;
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    view.setFont(font);
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    view.setText(text);
    std::printf("  %-22s %8.1f ms\n", "set text (untimed part)",
                double(timer.nsecsElapsed()) / 1e6);
    step(view, "first paint", [] {});
    // The jump to the middle is painted outside the timed steps, so that typing is not charged for
    // laying out a new part of the text.
    view.setCursorPosition(text.size() / 2);
    view.viewport()->repaint();
    step(view, "type a character", [&] { QTest::keyClick(&view, Qt::Key_X); });
    step(view, "Enter", [&] { QTest::keyClick(&view, Qt::Key_Return); });
    step(view, "Backspace", [&] { QTest::keyClick(&view, Qt::Key_Backspace); });
    step(view, "Page Down", [&] { QTest::keyClick(&view, Qt::Key_PageDown); });
    step(view, "Ctrl+End", [&] { QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier); });
    step(view, "Ctrl+Home", [&] { QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier); });
    step(view, "Down", [&] { QTest::keyClick(&view, Qt::Key_Down); });
    step(view, "type at the start", [&] { QTest::keyClick(&view, Qt::Key_Y); });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    {
        QString text;
        const qsizetype target = 100 * 1000 * 1000;
        // The loop stops at the first line that reaches the target, so the text may pass it by
        // part of a line. A line stays below 100 units, which the extra room covers without a
        // reallocation.
        text.reserve(target + 100);
        for (qsizetype i = 0; text.size() < target; ++i)
            text += QStringLiteral("Zeile %1: Lorem ipsum dolor sit amet, consectetur adipiscing "
                                   "elit.\n")
                        .arg(i);
        run("100 MB in lines", text);
    }
    {
        QString text(20 * 1000 * 1000, Qt::Uninitialized);
        // Every unit of the uninitialized string is written here. Units 8, 17, 26 and so on become
        // spaces, which gives words of eight letters and many places to wrap.
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = (i % 9 == 8) ? QChar(u' ') : QChar(u'a' + char16_t(i % 26));
        run("20 MB single line", text);
    }
    {
        QString text(20 * 1000 * 1000, QChar(u'w'));
        run("20 MB single word", text);
    }
    return 0;
}
