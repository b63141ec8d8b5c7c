/*
 * Turns a document's starting state and its later edits into checksummed records, reads them back
 * and replays the edits on a text. A record is a 4-byte payload length, a 4-byte CRC-32 and the
 * payload, whose first byte is its type. The base comes first: magic, base record, text records,
 * end record; edits and notes of saves are appended behind it. Reading demands a whole base but
 * takes what follows up to the first record that fails, so a torn tail costs only the end. Writer
 * and reader keep the same layout and slot rules and must change together.
 */
#include "journalformat.h"

#include "crc32.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace papyrant::journal {

namespace {

// A payload's first byte, stored in the journal: a letter given another meaning would make
// existing journals read wrongly.
enum : char {
    BaseRecord = 'B',
    TextRecord = 'T',
    EndRecord = 'E',
    EditRecord = 'R',
    ScatteredRecord = 'S',
    SavedRecord = 'W'
};
enum : quint8 { Named = 1, WithText = 2 };

// Many replacements: each record starts with its flags; More says the edit goes on in the next.
enum : quint8 { More = 1 };
// A replacement's inserted units: none, units of its own, or (Repeat + k) those of slot k, which
// holds one of the last Slots texts the edit put in of at most RepeatUnits units.
enum : quint64 { NoUnits = 0, OwnUnits = 1, Repeat = 2 };
// Part of the format, like RepeatUnits: the writer and the reader each fill their slots by these
// two numbers, and a kind from 2 to 257 names slot 0 to 255.
constexpr int Slots = 256;
constexpr qsizetype RepeatUnits = 256;
// A record of replacements is closed once it holds this many bytes.
constexpr qsizetype ScatteredBudget = 1024 * 1024;
// Positions and counts beyond any text: a larger value is damage.
constexpr qint64 LargestPosition = qint64(1) << 33;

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
// Writes no count: the caller stores one, or the record's length has to give it.
void putUnits(QByteArray& out, QStringView units) {
    if (units.isEmpty()) // an empty view may have no data at all
        return;
    const qsizetype at = out.size();
    out.resize(at + units.size() * 2);
    qToLittleEndian<quint16>(units.utf16(), units.size(), out.data() + at);
}

// Opens a record: room for the length and checksum, then the type. closeRecord fills them in.
qsizetype openRecord(QByteArray& out, char type) {
    // An offset and not a pointer, since out may move its bytes while the fields are appended.
    const qsizetype start = out.size();
    out.append(8, '\0');
    out.append(type);
    return start;
}
// The record must be the last thing in out, because its payload is taken to run to the end. Length
// and checksum cover the type and the fields but not the 8 bytes before them: an end record has a
// payload of 1 + 8 = 9 bytes and takes 17 in all.
void closeRecord(QByteArray& out, qsizetype start) {
    const QByteArrayView payload = QByteArrayView(out).sliced(start + 8);
    qToLittleEndian(quint32(payload.size()), out.data() + start);
    qToLittleEndian(crc32(payload), out.data() + start + 4);
}

// Seven bits a byte, the lowest first; a set high bit says that another byte follows. 300 becomes
// AC 02: its low seven bits are 2C, with the high bit AC, and 300 >> 7 leaves 2. Zero takes one
// byte, the largest value ten.
void putVarint(QByteArray& out, quint64 value) {
    while (value >= 0x80) {
        out.append(char(quint8(value) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

// Reads the fields of one payload; every read is checked against its end.
class Fields {
public:
    // Keeps a view only, so the bytes must outlive this object. The fixed-size reads and units()
    // leave the position alone when they fail; varint() may have moved it, so a caller gives the
    // payload up after a failure.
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
        // Checked before the resize, so that a damaged count cannot ask for a huge string.
        if (count < 0 || left() < count * 2)
            return false;
        text.resize(count);
        if (count > 0)
            qFromLittleEndian<quint16>(m_bytes.data() + m_at, count, text.data());
        m_at += count * 2;
        return true;
    }
    // At most 64 bits; a longer or unfinished one does not hold.
    bool varint(quint64& value) {
        value = 0;
        // The shift runs 0, 7 and so on to 63, which makes ten bytes at most; if the tenth still
        // announces another, the loop ends and the read fails.
        for (int shift = 0; shift < 64; shift += 7) {
            if (left() < 1)
                return false;
            const quint8 byte = quint8(m_bytes[m_at++]);
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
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
    // The length is held against the limit and the bytes present before the payload is cut out, as
    // a torn record may state more than there is. Zero is refused because callers look at the
    // payload's first byte for its type.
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
    // A base that asks for text without a buffer is written as one without: flag off, length 0.
    // read() accepts such a base only if it has a path.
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
    // The first call gets the magic and the base record together. out is cleared and filled again
    // for the later records, so the sink must be done with the bytes when it returns.
    if (!sink(out))
        return false;
    bool ok = true;
    if (withText) {
        // Pieces of the buffer's own blocks, cut to the record size.
        text->forEachPiece(0, length, [&](QStringView piece) {
            // A piece of two and a half times TextPieceUnits makes three records. A cut may part a
            // surrogate pair, which does no harm since the reader joins the units again before
            // anything looks at characters. A refusal by the sink ends this loop and, through the
            // lambda's result, the walk.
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
    // States the length a second time: read() compares it with the base record's and with the
    // units it gathered, so a lost text record is noticed. After a refusal none is written, and
    // the base then counts as incomplete.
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

// A text longer than TextPieceUnits is split into edits that follow one another. With from 10,
// removed 3 and TextPieceUnits + 5 units, the first record takes out 3 at 10, the second takes out
// none and puts the last 5 units in at 10 + TextPieceUnits. They come back from read() as separate
// edits. The loop runs at least once, so a pure removal still gets its record.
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

// The path must not be empty nor the size negative: read() takes either for damage.
void appendSaved(QByteArray& out, const Saved& saved) {
    const qsizetype record = openRecord(out, SavedRecord);
    putI64(out, saved.bytes.size);
    putU32(out, saved.bytes.crc);
    putU32(out, quint32(saved.path.size()));
    putUnits(out, saved.path);
    closeRecord(out, record);
}

QByteArray encodeEdit(qsizetype from, qsizetype removed, QStringView inserted) {
    QByteArray out;
    appendEdit(out, from, removed, inserted);
    return out;
}

// Serves a single edit. The slots outlast the records closed with More, as the reader's do, but
// the reader starts with empty slots after the last record, so nothing may be added after
// finish(). One record is open at a time, in `record`.
struct ScatteredRecords::Data {
    std::function<bool(QByteArrayView)> sink;
    QByteArray record;
    qsizetype recordStart = 0;
    bool ok = true;
    // The repeatable texts put in so far, and the slot of each.
    std::array<QString, Slots> repeats;
    int nextSlot = 0;
    int lastSlot = -1;
    // The keys are views of the strings in `repeats`, so an entry has to go before its slot's
    // string is replaced.
    std::unordered_map<std::u16string_view, int> slotOf;

    void open() {
        record.clear();
        recordStart = openRecord(record, ScatteredRecord);
        // The flags stay 0 until close() knows whether the edit goes on.
        putU8(record, 0);
    }
    bool close(bool more) {
        // Byte 9 of the record is the flags, after 8 bytes of length and checksum and the type. It
        // has to be set before closeRecord, whose checksum covers it.
        record[recordStart + 9] = char(more ? More : 0);
        closeRecord(record, recordStart);
        // Once the sink has refused a record, ok stays false and the sink is not called again.
        ok = ok && sink(record);
        open();
        return ok;
    }
    static std::u16string_view key(QStringView text) {
        return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
    }
    // The slot that holds `text`, or -1.
    int find(QStringView text) const {
        if (text.size() > RepeatUnits)
            return -1;
        // Replacing many matches by the same text hits this slot each time and needs no hashing.
        if (lastSlot >= 0 && repeats[size_t(lastSlot)] == text)
            return lastSlot;
        const auto it = slotOf.find(key(text));
        return it == slotOf.end() ? -1 : it->second;
    }
    // Own units: a short text takes the next slot, as the reader's does.
    void remember(QStringView text) {
        // Must be called for exactly those texts written as OwnUnits, since the reader moves its
        // next slot on for each of them that is short enough. The slots form a ring: the 257th
        // such text takes slot 0, and the text held there can no longer be named.
        if (text.size() > RepeatUnits)
            return;
        QString& slot = repeats[size_t(nextSlot)];
        if (!slot.isNull()) {
            const auto it = slotOf.find(key(slot));
            if (it != slotOf.end() && it->second == nextSlot)
                slotOf.erase(it);
        }
        slot = text.toString();
        slotOf[key(slot)] = nextSlot;
        lastSlot = nextSlot;
        nextSlot = (nextSlot + 1) % Slots;
    }
};

ScatteredRecords::ScatteredRecords(std::function<bool(QByteArrayView)> sink)
    : d(std::make_unique<Data>()) {
    d->sink = std::move(sink);
    d->open();
}

ScatteredRecords::~ScatteredRecords() = default;

// `gap` counts the unchanged units since the end of the previous replacement, in the text before
// the edit; the first counts from the start of the text. Taking out 3 units at 10 and 2 at 20
// gives gaps of 10 and 7, as the first one ends at 13.
bool ScatteredRecords::add(qsizetype gap, qsizetype removed, QStringView inserted) {
    // Units too many for one record go on in replacements right after it that remove nothing.
    while (inserted.size() > TextPieceUnits) {
        if (!add(gap, removed, inserted.first(TextPieceUnits)))
            return false;
        gap = removed = 0;
        inserted = inserted.sliced(TextPieceUnits);
    }
    const int slot = inserted.isEmpty() ? -1 : d->find(inserted);
    // An upper estimate: up to four varints of at most ten bytes, and the units where they are
    // written out.
    const qsizetype size = 40 + (inserted.isEmpty() || slot >= 0 ? 0 : 2 * inserted.size());
    // The 10 bytes are header, type and flags. A record holding no more than these is empty and
    // stays open, so a replacement larger than the budget still gets in.
    if (d->record.size() + size > ScatteredBudget && d->record.size() > d->recordStart + 10 &&
        !d->close(true))
        return false;
    QByteArray& out = d->record;
    putVarint(out, quint64(gap));
    putVarint(out, quint64(removed));
    if (inserted.isEmpty()) {
        putVarint(out, NoUnits);
    } else if (slot >= 0) {
        putVarint(out, Repeat + quint64(slot));
        d->lastSlot = slot;
    } else {
        putVarint(out, OwnUnits);
        putVarint(out, quint64(inserted.size()));
        putUnits(out, inserted);
        d->remember(inserted);
    }
    return d->ok;
}

// Writes the record without More. Until it is there, read() counts none of the edit's
// replacements.
bool ScatteredRecords::finish() {
    return d->close(false);
}

void appendScattered(QByteArray& out, const ScatteredEdit& edit) {
    ScatteredRecords records([&out](QByteArrayView bytes) {
        out.append(bytes);
        return true;
    });
    // The edit's gaps start at its own from(), the records' at the start of the text, so from() is
    // added to the first gap and to no other.
    qsizetype gap0 = edit.from();
    edit.forEach([&](qsizetype gap, qsizetype removed, QStringView inserted) {
        records.add(gap0 + gap, removed, inserted);
        gap0 = 0;
    });
    records.finish();
}

// Records an edit already made without a copy of its inserted text: `undoing` knows where and how
// long each one is, and the units are read out of `after`. Both must belong to the same state of
// the text.
bool writeScatteredMade(const ScatteredEdit& undoing, const TextBuffer& after,
                        const std::function<bool(QByteArrayView)>& sink) {
    // The undoing edit's pieces: what it takes out is what was put in, and the other way round.
    struct Made {
        qsizetype gap, inserted, removed;
    };
    std::vector<Made> made;
    made.reserve(size_t(undoing.pieceCount()));
    undoing.forEach([&made](qsizetype gap, qsizetype removed, QStringView inserted) {
        made.push_back({gap, removed, inserted.size()});
    });
    ScatteredRecords records(sink);
    bool ok = true;
    size_t i = 0;
    const qsizetype from = undoing.from();
    // Where the walk is, and where the units that piece i put in start; units that lie across
    // two of the buffer's pieces are gathered in `carry`.
    qsizetype at = from;
    qsizetype textStart = made.empty() ? from : from + made[0].gap;
    QString carry;
    const auto put = [&](QStringView text) {
        // The first gap is counted from the start of the text, the others from the replacement
        // before. If two units became three at 5, and again four unchanged units later, the texts
        // stand in `after` at 5 and 12, and the calls get (5, 2) and (4, 2) with three units each.
        ok = records.add(i == 0 ? textStart : made[i].gap, made[i].removed, text);
        const qsizetype textEnd = textStart + made[i].inserted;
        if (++i < made.size())
            textStart = textEnd + made[i].gap;
        return ok;
    };
    after.forEachPiece(from, undoing.removedLength(), [&](QStringView piece) {
        const qsizetype pieceStart = at, pieceEnd = at + piece.size();
        at = pieceEnd;
        while (i < made.size()) {
            const qsizetype textEnd = textStart + made[i].inserted;
            // The text goes on in the next piece, so only its share of this one is kept. With
            // pieces covering 0 to 9 and 10 to 19 and a text of five units at 8, `carry` takes two
            // units here and the first three of the next piece, where textEnd - pieceStart is 13 -
            // 10.
            if (textEnd > pieceEnd) {
                if (textStart < pieceEnd) {
                    const qsizetype start = std::max(textStart, pieceStart);
                    carry.append(piece.sliced(start - pieceStart, pieceEnd - start));
                }
                break;
            }
            if (!carry.isEmpty()) {
                carry.append(piece.first(textEnd - pieceStart));
                const bool went = put(carry);
                carry.clear();
                if (!went)
                    return false;
            } else if (!put(piece.sliced(textStart - pieceStart, textEnd - textStart))) {
                return false;
            }
        }
        return i < made.size();
    });
    // Replacements that put nothing in at the very end (or in an empty span).
    while (ok && i < made.size() && made[i].inserted == 0)
        put({});
    // Without finish() the last record is missing, so what already went to the sink does not count
    // as an edit.
    if (!ok || i < made.size())
        return false;
    return records.finish();
}

std::optional<Contents> read(QByteArrayView bytes, const std::function<bool(qsizetype at)>& going) {
    // Nothing is returned for a wrong start, a base that is not whole, or a stop by `going`.
    // Damage after the base still gives Contents, with `damaged` set and intactBytes at the end of
    // the last whole edit or note of a save.
    if (!bytes.startsWith(Magic))
        return std::nullopt;
    qsizetype at = Magic.size();
    Contents contents;
    // Asked about every few megabytes, not at every small record.
    constexpr qsizetype Step = 4 * 1024 * 1024;
    qsizetype nextAsk = Step;
    const auto goOn = [&] {
        // A journal of less than 4 MiB is read without asking once.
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
        // Flags and fields must agree: Named exactly when there is a path, and without text a
        // length of 0 and a path, as the text then has to come from elsewhere. Bytes left over
        // count as damage too.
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
        // Text records must add up to exactly textLength by the time the end record comes.
        // Anything less gives up the whole journal, because the edits' positions only make sense
        // on the complete text.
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

    // Many replacements being read: they count once their last record is there.
    struct Scattered {
        std::shared_ptr<ScatteredEdit> edit;
        qint64 end = 0; // of the last replacement, in the text before them
        qint64 units = 0;
        std::array<QString, Slots> repeats;
        int nextSlot = 0;
    };
    std::optional<Scattered> scattered;
    const auto readScattered = [&](QByteArrayView payload) -> bool {
        Fields f(payload.sliced(1));
        quint8 flags;
        // An unknown flag is refused rather than ignored.
        if (!f.u8(flags) || (flags & ~More))
            return false;
        if (!scattered) {
            scattered.emplace();
            scattered->edit = std::make_shared<ScatteredEdit>();
        }
        Scattered& s = *scattered;
        QString own;
        while (f.left() > 0) {
            quint64 gap, removed, kind;
            // s.end never exceeds LargestPosition, so the limits are found by subtraction, and a
            // huge damaged value cannot overflow a sum.
            if (!f.varint(gap) || !f.varint(removed) || !f.varint(kind) ||
                gap > quint64(LargestPosition - s.end) ||
                removed > quint64(LargestPosition - s.end - qint64(gap)))
                return false;
            QStringView inserted;
            if (kind == OwnUnits) {
                quint64 units;
                // Compared with the bytes left while still unsigned; turned into qsizetype first,
                // a very large count could become negative.
                if (!f.varint(units) || units == 0 || units > quint64(f.left()) ||
                    !f.units(qsizetype(units), own))
                    return false;
                inserted = own;
                if (own.size() <= RepeatUnits) {
                    s.repeats[size_t(s.nextSlot)] = own;
                    s.nextSlot = (s.nextSlot + 1) % Slots;
                }
            } else if (kind >= Repeat && kind < Repeat + Slots) {
                const QString& slot = s.repeats[size_t(kind - Repeat)];
                // A slot that nothing was put in yet cannot be meant by a sound record.
                if (slot.isEmpty())
                    return false;
                inserted = slot;
            } else if (kind != NoUnits) {
                return false;
            }
            // The sum needs a limit of its own, because a repeat of three bytes can stand for 256
            // units.
            s.units += inserted.size();
            if (s.units > LargestPosition)
                return false;
            // Gaps turn back into positions in the text before the edit: gaps of 10 and 7 with 3
            // units taken out first give 10 and 20.
            const qint64 place = s.end + qint64(gap);
            s.edit->add(place, qsizetype(removed), inserted);
            s.end = place + qint64(removed);
        }
        if (flags & More)
            return true;
        Edit edit;
        edit.scattered = std::move(s.edit);
        contents.edits.push_back(std::move(edit));
        scattered.reset();
        return true;
    };

    // The edits, up to the first record that does not hold.
    while (at < bytes.size()) {
        if (!goOn())
            return std::nullopt;
        payload = recordAt(bytes, at);
        if (payload && payload->front() == ScatteredRecord) {
            if (!readScattered(*payload)) {
                contents.damaged = true;
                break;
            }
            at += 8 + payload->size();
            // Stays behind while replacements are unfinished, so that the intact part does not end
            // within an edit.
            if (!scattered)
                contents.intactBytes = at;
            // The text has moved on since that save; `saved` holds only while no readable edit
            // follows it.
            contents.saved.reset();
            continue;
        }
        if (payload && !scattered && payload->front() == SavedRecord) {
            Fields f(payload->sliced(1));
            Saved saved;
            quint32 pathUnits;
            if (!f.i64(saved.bytes.size) || !f.u32(saved.bytes.crc) || !f.u32(pathUnits) ||
                !f.units(qsizetype(pathUnits), saved.path) || f.left() != 0 ||
                saved.bytes.size < 0 || saved.path.isEmpty()) {
                contents.damaged = true;
                break;
            }
            contents.saved = std::move(saved);
            at += 8 + payload->size();
            contents.intactBytes = at;
            continue;
        }
        // An edit or a note of a save amid unfinished replacements ends up here as well. The 17
        // bytes are the type and two 8-byte numbers; the rest must be whole units, so five
        // inserted units make a payload of 27.
        if (!payload || scattered || payload->front() != EditRecord ||
            (payload->size() - 17) % 2 != 0) {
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
        contents.saved.reset();
        at += 8 + payload->size();
        contents.intactBytes = at;
    }
    // Replacements whose last record is missing: what follows the last whole edit is a rest.
    if (scattered)
        contents.damaged = true;
    return contents;
}

// Returns how many edits were applied. The first one that does not fit ends the replay, since
// later positions build on it; the text keeps those before it.
qsizetype replay(TextBuffer& text, const std::vector<Edit>& edits) {
    qsizetype applied = 0;
    for (const Edit& edit : edits) {
        const qsizetype length = text.length();
        if (edit.scattered) {
            // Applied, an edit turns into its undoing: the journal's own stays as it was read.
            ScatteredEdit scattered = *edit.scattered;
            if (!scattered.isEmpty() && (scattered.from() > length ||
                                         scattered.removedLength() > length - scattered.from()))
                break;
            text.apply(scattered);
            ++applied;
            continue;
        }
        // Subtracting avoids an overflow with large stored numbers. In a text of 10 units, taking
        // out 3 at 8 fails because only 2 are left.
        if (edit.from > length || edit.removed > length - edit.from)
            break;
        // Removal comes first: both use the same position, and inserting before it would put the
        // new units in the way.
        if (edit.removed > 0)
            text.remove(edit.from, edit.removed);
        if (!edit.inserted.isEmpty())
            text.insert(edit.from, edit.inserted);
        ++applied;
    }
    return applied;
}

} // namespace papyrant::journal
