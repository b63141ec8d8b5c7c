// Another program's UTF-8 text as it arrives in pieces, straight into the engine's storage.
#pragma once

#include "textbuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>

#include <chrono>

namespace papyrant {

// Gives the units Qt gives for the whole text (QString::fromUtf8, after dropping one closing
// NUL as its X11 clipboard does), with every line break as one '\n', however the bytes are cut
// into pieces. Neither the bytes nor the text are ever held whole beside the storage.
class PasteDecoder {
public:
    PasteDecoder();

    // At least this many bytes are to come: the storage is taken once. A text never has more
    // units than bytes.
    void expect(qsizetype bytes);
    void feed(QByteArrayView bytes);
    // For the time spent waiting for the bytes: a little of the storage made ready; false when
    // there is nothing left to do. An owner that keeps the first bytes waiting is making a
    // large text, for which room is made before its size is known.
    bool prepare();
    TextBuffer finish();

private:
    // `bytes` begin where a character may begin and end before one, so that decoding them alone
    // gives what decoding them inside the whole text would.
    void decode(QByteArrayView bytes);

    QStringDecoder m_first, m_rest; // for the first bytes, and for all after them
    bool m_started = false;
    qsizetype m_expected = 0; // units, as far as known
    std::chrono::steady_clock::time_point m_waitingSince{};
    // The last bytes fed from their last possible start of a character: maybe only part of it,
    // maybe a closing NUL.
    QByteArray m_held;
    bool m_heldCr = false; // an LF may still follow it
    TextBufferBuilder m_builder;
};

} // namespace papyrant
