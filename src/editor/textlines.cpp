#include "textlines.h"

#include "textarea.h"

#include "journal/crc32.h"
#include "text/textfile.h"
#include "text/textfileerror.h"

#include "textview/textloader.h"

#include <QEventLoop>
#include <QScopeGuard>

#include <algorithm>
#include <limits>

namespace papyrant {

namespace {

// Units of added text looked at during the edit; more is left until a save asks.
constexpr qsizetype LookNow = qsizetype(1) << 16;

bool sameText(const TextBuffer& a, const TextBuffer& b) {
    if (a.length() != b.length() || a.paragraphCount() != b.paragraphCount())
        return false;
    bool same = true;
    qsizetype at = 0;
    a.forEachPiece(0, a.length(), [&](QStringView piece) {
        qsizetype offset = 0;
        b.forEachPiece(at, piece.size(), [&](QStringView other) {
            same = piece.sliced(offset, other.size()) == other;
            offset += other.size();
            return same;
        });
        at += piece.size();
        return same;
    });
    return same;
}

} // namespace

TextLines::TextLines(TextArea* area) : QObject(area), m_area(area), m_capacity(areaCapacity()) {
    connect(area, &TextArea::contentsChange, this, &TextLines::contentsChanged);
}

qsizetype TextLines::areaCapacity() {
    return std::numeric_limits<int>::max() - 1;
}

void TextLines::cancelLoad() {
    if (m_cancelLoad)
        m_cancelLoad();
}

std::optional<LoadedText> TextLines::readFile(const QString& path, qint64 checksumAbove,
                                              std::optional<journal::FileChecksum>* checksum) {
    // Kept by the load's threads, a part each, read here once they have finished (or been
    // joined).
    struct Sum {
        bool wanted = false;
        journal::FileChecksum parts[2];
    };
    const auto sum = std::make_shared<Sum>();
    ReadBytes readBytes;
    if (checksum)
        readBytes = [sum, checksumAbove](int part, QByteArrayView bytes, qint64 at, qint64 total) {
            if (part == 0 && at == 0)
                *sum = Sum{checksumAbove < 0 || total > checksumAbove, {}};
            if (!sum->wanted)
                return;
            journal::FileChecksum& of = sum->parts[part];
            of.crc = crc32(bytes, of.crc);
            of.size += bytes.size();
        };
    TextLoader loader;
    QEventLoop loop;
    bool finished = false;
    connect(&loader, &TextLoader::progress, this, &TextLines::loadProgress);
    connect(&loader, &TextLoader::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    m_cancelLoad = [&] {
        loader.cancel();
        loop.quit();
    };
    const auto stopped = qScopeGuard([this] { m_cancelLoad = nullptr; });
    loader.start(path, m_capacity, std::move(readBytes));
    loop.exec();
    if (!finished)
        return std::nullopt;
    LoadedText loaded = loader.takeResult();
    if (checksum) {
        // An empty file hands no bytes: its checksum is that of nothing.
        if (sum->wanted || (checksumAbove < 0 && loaded.buffer.length() == 0)) {
            const journal::FileChecksum& first = sum->parts[0];
            const journal::FileChecksum& second = sum->parts[1];
            *checksum = journal::FileChecksum{first.size + second.size,
                                              crc32Combine(first.crc, second.crc, second.size)};
        } else
            checksum->reset();
    }
    return loaded;
}

bool TextLines::LoadFromFile(const QString& path) {
    // The window keeps painting while the file is read; the text changes in one step after.
    std::optional<journal::FileChecksum> checksum;
    std::optional<LoadedText> loaded = readFile(path, journal::LargestBaseText, &checksum);
    if (!loaded)
        return false;
    LoadedText& file = *loaded;
    const TextBuffer& current = m_area->buffer();
    // Only a file that was read in full decides how the document is written.
    const auto takeEncoding = [&] {
        Encoding = file.encoding;
        if (file.encoding == TextEncoding::Ansi)
            AnsiPage = file.codePage;
        LineBreaks = file.lineBreak.value_or(platformLineBreak());
    };
    // The same text again leaves the area as it is: cursor, scroll position and undo history.
    if (sameText(current, file.buffer)) {
        takeEncoding();
        m_readChecksum = checksum;
        return true;
    }
    if (file.buffer.length() + file.buffer.paragraphCount() - 1 > m_capacity)
        throw CapacityError();
    const Lacking lacking =
        file.encoding != TextEncoding::Ansi || file.codePage != AnsiCodePage::System
            ? Lacking::Unknown
        : bufferNeedsSubstitutes(file.buffer, TextEncoding::Ansi, AnsiCodePage::System)
            ? Lacking::Yes
            : Lacking::No;
    {
        m_lacking = Lacking::Unknown;
        m_settingText = true;
        const bool updates = m_area->updatesEnabled();
        m_area->setUpdatesEnabled(false);
        const auto setDone = qScopeGuard([this, updates] {
            m_settingText = false;
            m_area->setUpdatesEnabled(updates);
        });
        m_area->setBuffer(std::move(file.buffer));
    }
    m_lacking = lacking;
    takeEncoding();
    m_readChecksum = checksum;
    return true;
}

void TextLines::cancelSave() {
    if (m_cancelSave)
        m_cancelSave();
}

bool TextLines::SaveToFile(const QString& path,
                           const std::function<void(const journal::FileChecksum&)>& written) {
    // Encoded a piece at a time as it is written, on the saver's thread: no copy of the file's
    // bytes, and no copy of the text either, as the snapshot shares the document's blocks.
    TextSaver saver;
    QEventLoop loop;
    connect(&saver, &TextSaver::progress, this, &TextLines::saveProgress);
    bool finished = false;
    connect(&saver, &TextSaver::finished, &loop, [&] {
        finished = true;
        loop.quit();
        emit saveEnded();
    });
    m_cancelSave = [&saver] { saver.cancel(); };
    const auto ended = qScopeGuard([this] { m_cancelSave = nullptr; });
    if (written) {
        auto sum = std::make_shared<journal::FileChecksum>();
        saver.watchBytes(
            [sum](QByteArrayView bytes) {
                sum->crc = crc32(bytes, sum->crc);
                sum->size += bytes.size();
            },
            [sum, written] { written(*sum); });
    }
    saver.start(path, m_area->buffer().snapshot(), Encoding, AnsiPage, LineBreaks);
    loop.exec();
    // Should the loop have ended for another reason (the program quitting), the save stops.
    if (!finished)
        saver.cancel();
    return saver.takeResult();
}

// Typing adds a few characters at a time, and only they need a look. A character that the code
// page lacks may go with a removal; the whole text is looked at again only when asked.
void TextLines::contentsChanged(qsizetype from, qsizetype removed, qsizetype added) {
    if (m_settingText)
        return;
    const qsizetype length = m_area->storedLength();
    if (length <= 0) {
        m_lacking = Lacking::No;
        return;
    }
    switch (m_lacking) {
    case Lacking::Unknown:
        return;
    case Lacking::Yes:
        if (removed > 0)
            m_lacking = Lacking::Unknown;
        return;
    case Lacking::No:
        // A large insertion (a paste, an undo of a removal) is looked at only when a save asks.
        if (added > LookNow)
            m_lacking = Lacking::Unknown;
        else if (lacksBetween(from, std::min(from + added, length)))
            m_lacking = Lacking::Yes;
        return;
    }
}

// Piece by piece, so that no copy of a whole large text is made and the look ends at the first
// character found.
bool TextLines::lacksBetween(qsizetype from, qsizetype to) const {
    constexpr qsizetype Piece = 1 << 20;
    for (qsizetype start = from; start < to; start += Piece) {
        const QString text = m_area->storedText(start, std::min(to, start + Piece));
        if (needsSubstitutes(text, TextEncoding::Ansi, AnsiCodePage::System))
            return true;
    }
    return false;
}

bool TextLines::wouldSubstitute() const {
    const TextEncoding encoding = Encoding == TextEncoding::None ? DefaultEncoding : Encoding;
    if (encoding != TextEncoding::Ansi || !isSingleByte(AnsiPage))
        return false;
    if (m_lacking == Lacking::Unknown) {
        const bool lacks = lacksBetween(0, m_area->storedLength());
        m_lacking = lacks ? Lacking::Yes : Lacking::No;
    }
    return m_lacking == Lacking::Yes;
}

} // namespace papyrant
