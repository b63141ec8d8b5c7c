#pragma once

#include "textbuffer.h"

#include <QMimeData>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace papyrant {

// Plain text on the clipboard or in a drag, held as the engine's blocks (shared with the
// document, copy-on-write) and turned into a string only when someone asks for it: a copy of a
// large selection costs nothing until it is pasted, and the text stays as it was copied whatever
// the document does after.
//
// A large text is made on a thread of its own while the window's event loop goes on (painting,
// timers, other programs' requests; input waits, as during a load), because the platform asks
// for it on the window's thread and wants it whole.
class TextMimeData : public QMimeData {
    Q_OBJECT
public:
    // Breaks as '\n'; the platform's clipboard turns them into its own.
    explicit TextMimeData(TextBuffer text);
    // A text still being made for a request is given up: that request gets an empty text.
    ~TextMimeData() override;

    // The text as blocks of its own again, for a paste into an engine's document: no copy.
    TextBuffer buffer() const { return m_text.snapshot(); }
    qsizetype length() const { return m_text.length(); }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

    // For tests: the length from which the text is made on a thread (0 restores the default).
    static void setThreadedFromForTesting(qsizetype units);
    // For tests: called on that thread before each piece of the text with the flag that stops
    // the making, so that a test can hold it half-way.
    using PieceHook = std::function<void(const std::atomic<bool>& stopped)>;
    static void setPieceHookForTesting(PieceHook hook);

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    struct Making;
    void waitFor(const std::shared_ptr<Making>& making) const;

    TextBuffer m_text;
    // The request being served, shared with its thread and with every request waiting for it.
    mutable std::shared_ptr<Making> m_making;
    mutable std::thread m_thread;
    // Cleared by the destructor, for a request that waited while the clipboard let it go.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace papyrant
