#include "pastedecoder.h"

#include "text/textcodec.h"

#include <algorithm>

namespace papyrant {

namespace {

bool continues(char byte) {
    return (uchar(byte) & 0xc0) == 0x80;
}

// Room made for a text whose size is not known yet, and how long its owner must have been
// silent first: a small text comes at once.
constexpr qsizetype GuessedUnits = qsizetype(128) << 20;
constexpr auto SilenceBeforeGuessing = std::chrono::milliseconds(20);
// The owner's word on the size is believed only this far ahead of the units that came.
constexpr qsizetype PreparedAhead = qsizetype(128) << 20;
constexpr qsizetype ReservedAtMost = qsizetype(1) << 30;

// The longest UTF-8 sequence: a cut with no first byte of a character among the last this many
// bytes cannot split one, as Qt's decoder takes a broken sequence byte by byte.
constexpr qsizetype LongestSequence = 4;

} // namespace

// Stateless: each piece is decoded as a whole text would be. As Qt does, a mark at the start of
// the text is dropped, one at the start of a later piece kept.
PasteDecoder::PasteDecoder()
    : m_first(QStringDecoder::Utf8, QStringConverter::Flag::Stateless),
      m_rest(QStringDecoder::Utf8,
             QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom) {}

void PasteDecoder::expect(qsizetype bytes) {
    m_expected = std::min(bytes, ReservedAtMost) + 1;
    m_builder.reserve(m_expected);
}

bool PasteDecoder::prepare() {
    if (m_expected == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (m_waitingSince == std::chrono::steady_clock::time_point{})
            m_waitingSince = now;
        if (now - m_waitingSince < SilenceBeforeGuessing)
            return false;
        m_expected = GuessedUnits;
        m_builder.reserve(m_expected);
    }
    return m_builder.prepare(std::min(m_expected, m_builder.length() + PreparedAhead));
}

void PasteDecoder::feed(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    if (!m_held.isEmpty()) {
        // The held character with the bytes that may still belong to it.
        qsizetype more = 0;
        while (more < bytes.size() && continues(bytes[more]))
            ++more;
        m_held.append(bytes.first(more));
        bytes = bytes.sliced(more);
        if (bytes.isEmpty())
            return;
        decode(m_held);
        m_held.clear();
    }
    qsizetype cut = bytes.size();
    for (qsizetype i = bytes.size() - 1; i >= 0 && i >= bytes.size() - LongestSequence; --i) {
        if (!continues(bytes[i])) {
            cut = i;
            break;
        }
    }
    decode(bytes.first(cut));
    m_held = bytes.sliced(cut).toByteArray();
}

TextBuffer PasteDecoder::finish() {
    if (m_held.endsWith('\0'))
        m_held.chop(1);
    decode(m_held);
    m_held.clear();
    if (m_heldCr)
        m_builder.append(u"\n");
    m_heldCr = false;
    return m_builder.take();
}

void PasteDecoder::decode(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    // Decoded straight into the storage, with a CR from the piece before in front to meet the
    // LF that may begin this one; the breaks then shrink in place.
    QStringDecoder& decoder = m_started ? m_rest : m_first;
    m_started = true;
    const qsizetype cr = m_heldCr ? 1 : 0;
    char16_t* const units = m_builder.space(decoder.requiredSpace(bytes.size()) + cr);
    if (m_heldCr)
        units[0] = u'\r';
    qsizetype count = reinterpret_cast<char16_t*>(
                          decoder.appendToBuffer(reinterpret_cast<QChar*>(units + cr), bytes)) -
                      units;
    m_heldCr = count > 0 && units[count - 1] == u'\r';
    if (m_heldCr)
        --count;
    m_builder.commit(lineBreaksAsNewlines(QStringView(units, count), units));
}

} // namespace papyrant
