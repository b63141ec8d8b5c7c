#pragma once

#include "crc32.h"
#include "textview/textbuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The journal file: a mark, then records, each its payload's length and CRC-32 before the
// payload. First the base (what the edits apply to), closed by an end record; then one record
// per edit. A reader takes the records up to the first one whose length or checksum does not
// hold: a torn append or a damaged byte loses that record and what follows, never more.
namespace papyrant::journal {

inline constexpr QByteArrayView Magic = "PAPYRJ01";
// A record's payload is never larger; longer texts are split over several records.
inline constexpr qsizetype MaxPayload = 4 * 1024 * 1024;
// Base text and inserted text go in pieces of this many units.
inline constexpr qsizetype TextPieceUnits = 1024 * 1024;
// Bytes a record adds to its payload: length and checksum.
inline constexpr qsizetype RecordOverhead = 8;

// A named document read from a file larger than this keeps the file's checksum in its base
// instead of its text.
inline constexpr qint64 LargestBaseText = 64 * 1024 * 1024;

// What the edits apply to. For an untitled document and a file small enough, the text itself;
// for a larger file its checksum, so that the file is used only while it is unchanged.
struct Base {
    QString path; // empty: untitled
    int encoding = 0; // the editor's TextEncoding, AnsiCodePage and LineBreak as numbers
    int codePage = 0;
    int lineBreak = 0;
    bool hasText = true;
    // The file as read: only for a base without text.
    qint64 fileSize = -1;
    quint32 fileChecksum = 0;

    friend bool operator==(const Base& a, const Base& b) {
        return a.path == b.path && a.encoding == b.encoding && a.codePage == b.codePage &&
               a.lineBreak == b.lineBreak && a.hasText == b.hasText &&
               a.fileSize == b.fileSize && a.fileChecksum == b.fileChecksum;
    }
};

// At `from`, `removed` units gave way to `inserted` (breaks as '\n'). Or, where `scattered` is
// set, many replacements made at once (replacing every match): applied together, as the engine
// made them.
struct Edit {
    Edit(qsizetype from = 0, qsizetype removed = 0, QString inserted = {})
        : from(from), removed(removed), inserted(std::move(inserted)) {}
    qsizetype from;
    qsizetype removed;
    QString inserted;
    std::shared_ptr<const ScatteredEdit> scattered;
};

// ---- Writing ----

// The mark, the base record, the text in pieces (when the base has it) and the end record.
QByteArray encodeBase(const Base& base, const TextBuffer* text);
// The same bytes handed to `sink` a record at a time, so that a large text is never copied
// whole; false as soon as the sink refuses a piece.
bool writeBase(const Base& base, const TextBuffer* text,
               const std::function<bool(QByteArrayView)>& sink);
// One or more records for the edit: a long insertion goes in pieces, the later ones inserting
// after the earlier.
QByteArray encodeEdit(qsizetype from, qsizetype removed, QStringView inserted);
void appendEdit(QByteArray& out, qsizetype from, qsizetype removed, QStringView inserted);

// The text as the records before it leave it was written to `file` as these bytes: their count
// and CRC-32. Appended before the file is replaced, so that a journal whose changes are all in
// the file can be told from one whose changes are not.
struct Saved {
    QString path;
    FileChecksum bytes;
    friend bool operator==(const Saved& a, const Saved& b) {
        return a.path == b.path && a.bytes.size == b.bytes.size && a.bytes.crc == b.bytes.crc;
    }
};
void appendSaved(QByteArray& out, const Saved& saved);

// The records of many replacements made at once, handed to `sink` a record at a time. Each
// replacement costs its place (a distance from the one before), its count of units taken out and
// its units put in; units that an earlier replacement of the same edit put in already are only
// referred to. The reader applies the replacements once the last of their records is there, so
// that a torn tail never leaves half of them made.
class ScatteredRecords {
public:
    explicit ScatteredRecords(std::function<bool(QByteArrayView)> sink);
    ~ScatteredRecords();
    ScatteredRecords(const ScatteredRecords&) = delete;
    ScatteredRecords& operator=(const ScatteredRecords&) = delete;
    // The next replacement: `gap` units after the end of the one before (the first: after the
    // text's start), `removed` units give way to `inserted`. False once the sink refused.
    bool add(qsizetype gap, qsizetype removed, QStringView inserted);
    // The last record; without it the reader ignores the ones before.
    bool finish();

private:
    struct Data;
    std::unique_ptr<Data> d;
};
// The records of `edit` before it is made.
void appendScattered(QByteArray& out, const ScatteredEdit& edit);
// The records of replacements already made, from the edit that undoes them and the text after
// them, where their inserted units are taken from.
bool writeScatteredMade(const ScatteredEdit& undoing, const TextBuffer& after,
                        const std::function<bool(QByteArrayView)>& sink);

// ---- Reading ----

struct Contents {
    Base base;
    TextBuffer text;          // the base's text; empty without one
    std::vector<Edit> edits;  // every intact edit, in order
    qsizetype baseBytes = 0;   // the bytes up to the end of the base
    qsizetype intactBytes = 0; // the bytes up to the end of the last intact record
    bool damaged = false;      // something followed that was not an intact record
    // The last intact record, when it says where the text was saved: no change came after it.
    std::optional<Saved> saved;
};

// Nothing when even the base is not intact: the journal cannot be used. `going`, when given, is
// told how far the reading is now and then, and stops it (nothing is returned) by saying false.
std::optional<Contents> read(QByteArrayView bytes,
                             const std::function<bool(qsizetype at)>& going = {});

// Applies the edits in order and stops before the first that does not fit the text (a position
// or a count beyond its end); how many were applied.
qsizetype replay(TextBuffer& text, const std::vector<Edit>& edits);

} // namespace papyrant::journal
