#pragma once

#include "journal/journalformat.h"
#include "text/textcodec.h"
#include "textview/textloader.h"

#include <QObject>
#include <QString>

#include <functional>

namespace papyrant {

class TextArea;

// The text area's line list: reads a file into the text area and writes the area's text to a
// file, remembering the encoding of the last file read. It holds no copy of the text.
class TextLines : public QObject {
    Q_OBJECT
public:
    explicit TextLines(TextArea* area);

    // Set by every successful read; kept by writing, by New and by a refused read.
    TextEncoding Encoding = TextEncoding::None;
    // What ANSI means for this document: UTF-8 without a mark, or the system's code page.
    // Taken over, like Encoding, from a successful read of a file without a mark.
    AnsiCodePage AnsiPage = defaultAnsiCodePage();
    // The kind in which every line break is written: that of the last file read, or the
    // platform's own where that file had no break or nothing was read yet. Kept like Encoding.
    LineBreak LineBreaks = platformLineBreak();

    // Replaces the area's text with the file's (unless it is the same text already), every
    // line break as one unit. Throws FileOpenError, DecodingError or CapacityError; then the
    // text, Encoding, AnsiPage and LineBreaks are as they were. On the own engine the file is read
    // on a thread of its own while the event loop runs here; false when cancelLoad() stopped it,
    // and nothing changed then.
    bool LoadFromFile(const QString& path);
    // The size and CRC-32 of the bytes that the last successful LoadFromFile read, for a file
    // larger than journal::LargestBaseText (the recovery journal's base keeps them instead of
    // the text); nothing for a smaller file.
    const std::optional<journal::FileChecksum>& readChecksum() const { return m_readChecksum; }
    // Reads the file as LoadFromFile does, on its thread, with its progress and cancelLoad(),
    // and hands the text back instead of showing it: nothing changes here. Nothing when
    // cancelLoad() stopped it. For a file larger than `checksumAbove` bytes (negative: any file)
    // `checksum` receives the size and CRC-32 of the bytes read, taken as they passed by;
    // nothing for a smaller one.
    std::optional<LoadedText> readFile(const QString& path, qint64 checksumAbove = -1,
                                       std::optional<journal::FileChecksum>* checksum = nullptr);
    // Stops a read in progress; a no-op when none runs.
    void cancelLoad();
    // Writes the area's whole text in Encoding (ANSI while none is known), its mark first, and
    // every line break as LineBreaks. Throws FileCreateError or StreamWriteError; the previous
    // file stays intact then. The text is written on a thread of its own while the event loop
    // runs here, as it stood at the call; false when cancelSave() stopped it, and the file is
    // as it was then.
    // `written`, when given, is called on the save's thread with the size and CRC-32 of the
    // file's bytes once they are all written, before they replace the file.
    bool SaveToFile(const QString& path,
                    const std::function<void(const journal::FileChecksum&)>& written = {});
    // Stops a save in progress; a no-op when none runs.
    void cancelSave();
    bool isSaving() const { return bool(m_cancelSave); }

    // True when SaveToFile would write the text in a single-byte ANSI code page and some
    // character of it has no match there, so that a substitute would be written. Kept up to
    // date with every change of the text, so that asking does not scan the whole text again.
    bool wouldSubstitute() const;

    // The most UTF-16 units of text (each CR LF counting two) that the area takes. Qt's text
    // document addresses its positions with int and holds every break as one unit plus one
    // closing unit, so INT_MAX - 1 units always fit. The own engine counts with qsizetype, but
    // its scroll bar, which counts units, still takes int, so the same bound holds there.
    static qsizetype areaCapacity();
    qsizetype capacity() const { return m_capacity; }
    void setCapacity(qsizetype units) {
        m_capacity = units;
    } // tests try the check with small texts

signals:
    // While a read runs on its thread: the bytes read of the file's size, at most every 50 ms.
    void loadProgress(qint64 done, qint64 total);
    // The same while a save runs: units of the text written of its length.
    void saveProgress(qint64 done, qint64 total);
    // A save's thread has ended, written, stopped or failed.
    void saveEnded();

private:
    void contentsChanged(qsizetype from, qsizetype removed, qsizetype added);
    bool lacksBetween(qsizetype from, qsizetype to) const;

    TextArea* m_area;
    qsizetype m_capacity;
    // Whether the text holds a character that the system's single-byte code page lacks.
    enum class Lacking { No, Yes, Unknown };
    mutable Lacking m_lacking = Lacking::No;
    bool m_settingText = false;
    std::function<void()> m_cancelLoad;
    std::optional<journal::FileChecksum> m_readChecksum;
    std::function<void()> m_cancelSave;
};

} // namespace papyrant
