#pragma once

// The end of the desktop session as the platform announces it, for the widget tests.

#include <QApplication>
#include <QSessionManager>

#include <QtCore/private/qobject_p.h>
#include <QtGui/private/qsessionmanager_p.h>
#include <QtGui/qpa/qplatformsessionmanager.h>

#include <utility>

namespace apptest {

// Stands in for the platform's session manager: the log-off that it announces reaches the
// program the way the real one does.
class FakeSessionManager : public QPlatformSessionManager {
public:
    explicit FakeSessionManager(bool interaction)
        : QPlatformSessionManager(QString(), QString()), m_interaction(interaction) {}
    bool allowsInteraction() override { return m_interaction; }
    void cancel() override { cancelled = true; }
    bool cancelled = false;

private:
    bool m_interaction;
};

// Puts the fake in the place of the application's platform session manager while it lives.
class SessionManagerSwap {
public:
    explicit SessionManagerSwap(QPlatformSessionManager* fake) {
        auto* manager = qApp->findChild<QSessionManager*>();
        Q_ASSERT(manager);
        m_d = static_cast<QSessionManagerPrivate*>(QObjectPrivate::get(manager));
        m_real = std::exchange(m_d->platformSessionManager, fake);
    }
    ~SessionManagerSwap() { m_d->platformSessionManager = m_real; }

private:
    QSessionManagerPrivate* m_d;
    QPlatformSessionManager* m_real;
};

} // namespace apptest
