#include "journalformat.h"

#include "crc32.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace papyrant::journal {

namespace {

enum : char { BaseRecord = 'B', TextRecord = 'T', EndRecord = 'E', EditRecord = 'R' };
enum : quint8 { Named = 1, WithText = 2 };

void putU8(QByteArray& out, quint8 value) {
    out.append(char(value));
}
void putU32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}
void putI64(QByteArray& out, qint64 value) {
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}
void putUnits(QByteArray& out, QStringView units) {
    if (units.isEmpty()) // an empty view may have no data at all
        return;
    const qsizetype at = out.size();
    out.resize(at + units.size() * 2);
    qToLittleEndian<quint16>(units.utf16(), units.size(), out.data() + at);
}

// Opens a record: room for the length and checksum, then the type. closeRecord fills them in.
qsizetype openRecord(QByteArray& out, char type) {
    const qsizetype start = out.size();
    out.append(8, '\0');
    out.append(type);
    return start;
}
void closeRecord(QByteArray& out, qsizetype start) {
    const QByteArrayView payload = QByteArrayView(out).sliced(start + 8);
    qToLittleEndian(quint32(payload.size()), out.data() + start);
    qToLittleEndian(crc32(payload), out.data() + start + 4);
}

// Reads the fields of one payload; every read is checked against its end.
class Fields {
public:
    explicit Fields(QByteArrayView bytes) : m_bytes(bytes) {}
    bool u8(quint8& value) {
        if (left() < 1)
            return false;
        value = quint8(m_bytes[m_at++]);
        return true;
    }
    bool u32(quint32& value) {
        if (left() < 4)
            return false;
        value = qFromLittleEndian<quint32>(m_bytes.data() + m_at);
        m_at += 4;
        return true;
    }
    bool i64(qint64& value) {
        if (left() < 8)
            return false;
        value = qFromLittleEndian<qint64>(m_bytes.data() + m_at);
        m_at += 8;
        return true;
    }
    bool units(qsizetype count, QString& text) {
        if (count < 0 || left() < count * 2)
            return false;
        text.resize(count);
        if (count > 0)
            qFromLittleEndian<quint16>(m_bytes.data() + m_at, count, text.data());
        m_at += count * 2;
        return true;
    }
    qsizetype left() const { return m_bytes.size() - m_at; }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// The payload of the intact record at `at`, or nothing where none is.
std::optional<QByteArrayView> recordAt(QByteArrayView bytes, qsizetype at) {
    if (bytes.size() - at < 8)
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(bytes.data() + at);
    const quint32 checksum = qFromLittleEndian<quint32>(bytes.data() + at + 4);
    if (length < 1 || length > quint32(MaxPayload) || bytes.size() - at - 8 < qsizetype(length))
        return std::nullopt;
    const QByteArrayView payload = bytes.sliced(at + 8, length);
    if (crc32(payload) != checksum)
        return std::nullopt;
    return payload;
}

} // namespace

bool writeBase(const Base& base, const TextBuffer* text,
               const std::function<bool(QByteArrayView)>& sink) {
    const bool withText = base.hasText && text;
    const qsizetype length = withText ? text->length() : 0;
    QByteArray out;
    out.append(Magic);
    qsizetype record = openRecord(out, BaseRecord);
    putU8(out, quint8((base.path.isEmpty() ? 0 : Named) | (withText ? WithText : 0)));
    putU8(out, quint8(base.encoding));
    putU8(out, quint8(base.codePage));
    putU8(out, quint8(base.lineBreak));
    putI64(out, base.fileSize);
    putU32(out, base.fileChecksum);
    putI64(out, length);
    putU32(out, quint32(base.path.size()));
    putUnits(out, base.path);
    closeRecord(out, record);
    if (!sink(out))
        return false;
    bool ok = true;
    if (withText) {
        // Pieces of the buffer's own blocks, cut to the record size.
        text->forEachPiece(0, length, [&](QStringView piece) {
            while (ok && !piece.isEmpty()) {
                const qsizetype units = std::min(piece.size(), TextPieceUnits);
                out.clear();
                record = openRecord(out, TextRecord);
                putUnits(out, piece.first(units));
                closeRecord(out, record);
                ok = sink(out);
                piece = piece.sliced(units);
            }
            return ok;
        });
    }
    if (!ok)
        return false;
    out.clear();
    record = openRecord(out, EndRecord);
    putI64(out, length);
    closeRecord(out, record);
    return sink(out);
}

QByteArray encodeBase(const Base& base, const TextBuffer* text) {
    QByteArray out;
    writeBase(base, text, [&out](QByteArrayView bytes) {
        out.append(bytes);
        return true;
    });
    return out;
}

void appendEdit(QByteArray& out, qsizetype from, qsizetype removed, QStringView inserted) {
    do {
        const qsizetype units = std::min(inserted.size(), TextPieceUnits);
        const qsizetype record = openRecord(out, EditRecord);
        putI64(out, from);
        putI64(out, removed);
        putUnits(out, inserted.first(units));
        closeRecord(out, record);
        from += units;
        removed = 0;
        inserted = inserted.sliced(units);
    } while (!inserted.isEmpty());
}

QByteArray encodeEdit(qsizetype from, qsizetype removed, QStringView inserted) {
    QByteArray out;
    appendEdit(out, from, removed, inserted);
    return out;
}

std::optional<Contents> read(QByteArrayView bytes, const std::function<bool(qsizetype at)>& going) {
    if (!bytes.startsWith(Magic))
        return std::nullopt;
    qsizetype at = Magic.size();
    Contents contents;
    // Asked about every few megabytes, not at every small record.
    constexpr qsizetype Step = 4 * 1024 * 1024;
    qsizetype nextAsk = Step;
    const auto goOn = [&] {
        if (!going || at < nextAsk)
            return true;
        nextAsk = at + Step;
        return going(at);
    };

    // The base: its record, its text and the end record must all be intact.
    auto payload = recordAt(bytes, at);
    if (!payload || payload->front() != BaseRecord)
        return std::nullopt;
    {
        Fields f(payload->sliced(1));
        quint8 flags, encoding, codePage, lineBreak;
        quint32 checksum, pathUnits;
        qint64 fileSize, textLength;
        if (!f.u8(flags) || !f.u8(encoding) || !f.u8(codePage) || !f.u8(lineBreak) ||
            !f.i64(fileSize) || !f.u32(checksum) || !f.i64(textLength) || !f.u32(pathUnits) ||
            !f.units(qsizetype(pathUnits), contents.base.path) || f.left() != 0 ||
            textLength < 0 || (flags & Named) != (contents.base.path.isEmpty() ? 0 : Named) ||
            (!(flags & WithText) && (textLength != 0 || contents.base.path.isEmpty())))
            return std::nullopt;
        contents.base.encoding = encoding;
        contents.base.codePage = codePage;
        contents.base.lineBreak = lineBreak;
        contents.base.hasText = flags & WithText;
        contents.base.fileSize = fileSize;
        contents.base.fileChecksum = checksum;
        at += 8 + payload->size();

        TextBufferBuilder builder;
        // The stated length is only trusted as far as the bytes could hold it.
        builder.reserve(std::min<qint64>(textLength, (bytes.size() - at) / 2));
        for (;;) {
            if (!goOn())
                return std::nullopt;
            payload = recordAt(bytes, at);
            if (!payload)
                return std::nullopt;
            at += 8 + payload->size();
            if (payload->front() == TextRecord && contents.base.hasText &&
                (payload->size() - 1) % 2 == 0) {
                const qsizetype units = (payload->size() - 1) / 2;
                if (builder.length() + units > textLength)
                    return std::nullopt;
                if (units > 0) {
                    char16_t* space = builder.space(units);
                    qFromLittleEndian<quint16>(payload->data() + 1, units, space);
                    builder.commit(units);
                }
                continue;
            }
            qint64 endLength;
            Fields end(payload->sliced(1));
            if (payload->front() != EndRecord || !end.i64(endLength) || end.left() != 0 ||
                endLength != textLength || builder.length() != textLength)
                return std::nullopt;
            break;
        }
        contents.text = builder.take();
    }
    contents.baseBytes = at;
    contents.intactBytes = at;

    // The edits, up to the first record that does not hold.
    while (at < bytes.size()) {
        if (!goOn())
            return std::nullopt;
        payload = recordAt(bytes, at);
        if (!payload || payload->front() != EditRecord || (payload->size() - 17) % 2 != 0) {
            contents.damaged = true;
            break;
        }
        Fields f(payload->sliced(1));
        qint64 from, removed;
        Edit edit;
        if (!f.i64(from) || !f.i64(removed) || from < 0 || removed < 0 ||
            !f.units(f.left() / 2, edit.inserted)) {
            contents.damaged = true;
            break;
        }
        edit.from = from;
        edit.removed = removed;
        contents.edits.push_back(std::move(edit));
        at += 8 + payload->size();
        contents.intactBytes = at;
    }
    return contents;
}

qsizetype replay(TextBuffer& text, const std::vector<Edit>& edits) {
    qsizetype applied = 0;
    for (const Edit& edit : edits) {
        const qsizetype length = text.length();
        if (edit.from > length || edit.removed > length - edit.from)
            break;
        if (edit.removed > 0)
            text.remove(edit.from, edit.removed);
        if (!edit.inserted.isEmpty())
            text.insert(edit.from, edit.inserted);
        ++applied;
    }
    return applied;
}

} // namespace papyrant::journal
