#pragma once

// The window benchmarks' clock, and the longest the event loop kept a timer waiting.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace bench {

// Started by main, so that every figure counts from the same moment.
inline QElapsedTimer& clock() {
    static QElapsedTimer started;
    return started;
}

inline double nowMs() {
    return double(clock().nsecsElapsed()) / 1e6;
}

// The largest gap between the firings of a 5 ms timer while it runs.
class GapMeter {
public:
    GapMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = nowMs();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_longest = 0;
        m_last = nowMs();
        m_timer.start();
    }
    double stop() {
        m_timer.stop();
        return std::max(m_longest, nowMs() - m_last);
    }

private:
    QTimer m_timer;
    double m_last = 0;
    double m_longest = 0;
};

} // namespace bench
