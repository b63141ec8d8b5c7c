/*
 * Looks up and changes single entries of an INI file, loading the file afresh on each call and
 * keeping only its path between calls. The raw bytes are cut into lines, the first section with a
 * matching name is found as a range of line indexes, and its lines are split into key and value
 * until one matches. Reading ends there; writing replaces or inserts one line in the same list,
 * joins the lines again and passes the result to writeFileSafely. Integers go through the same
 * text path.
 */
#include "inifile.h"

#include "profileinteger.h"
#include "safewrite/safefile.h"

#include <QFile>
#include <QList>

#include <optional>

namespace papyrant {

// The message is stored as UTF-8, so whoever displays what() has to decode it as UTF-8.
SettingsWriteError::SettingsWriteError(const QString& path)
    : std::runtime_error(
          QStringLiteral("In %1 kann nicht geschrieben werden").arg(path).toStdString()) {}

namespace {

// Counted in UTF-16 units and applied on reading only: a longer value is still written in full.
constexpr qsizetype MaxValueLength = 2047;

// One line of the file, kept as its bytes so that lines we do not touch are written back
// exactly, whatever their encoding.
struct Line {
    QByteArray bytes;
    // Empty after loading only for a last line that ends without a break.
    QByteArray ending;
};

struct Document {
    QList<Line> lines;
    // A new file gets the platform's own breaks, as the system's profile functions write them.
#ifdef Q_OS_WIN
    QByteArray newline = "\r\n";
#else
    QByteArray newline = "\n";
#endif
    bool unreadable = false; // the file is there but could not be read
};

// A file that does not exist gives an empty, readable document, so a first write can create it.
// One that exists but fails to open or to read is marked unreadable, which lets writeString refuse
// while readString merely finds nothing.
Document load(const QString& path) {
    Document doc;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        doc.unreadable = file.exists();
        return doc;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        doc.unreadable = true;
        return doc;
    }
    qsizetype start = 0;
    bool sawCrLf = false;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        Line line;
        if (end < 0) {
            line.bytes = data.mid(start);
            start = data.size();
        } else {
            qsizetype textEnd = end;
            // The break is split off with its carriage return: "a=1\r\n" becomes bytes "a=1" and
            // ending "\r\n". A single such line is enough to make added lines end in "\r\n" too.
            if (textEnd > start && data[textEnd - 1] == '\r') {
                --textEnd;
                sawCrLf = true;
            }
            line.bytes = data.mid(start, textEnd - start);
            line.ending = data.mid(textEnd, end + 1 - textEnd);
            start = end + 1;
        }
        doc.lines.append(line);
    }
    if (sawCrLf)
        doc.newline = "\r\n";
    return doc;
}

QString decoded(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).trimmed();
}

// The section name when the line opens a section.
std::optional<QString> sectionOf(const Line& line) {
    const QString text = decoded(line.bytes);
    if (!text.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = text.indexOf(u']');
    // Without a closing bracket the rest of the line is the name; with one, whatever follows it is
    // ignored, so "[ Main ] x" opens "Main".
    return (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
}

struct Entry {
    QString key;
    QString value;
};

std::optional<Entry> entryOf(const Line& line) {
    const QString text = decoded(line.bytes);
    if (text.isEmpty() || text.startsWith(u';'))
        return std::nullopt;
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    // Only the first "=" divides the line, so "a = b=c" has the key "a" and the value "b=c".
    return Entry{text.left(eq).trimmed(), text.mid(eq + 1).trimmed()};
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Line range [first, end) of the section's body, or first = -1 when the section is missing.
struct SectionRange {
    qsizetype header = -1;
    qsizetype end = -1;
};

SectionRange findSection(const Document& doc, const QString& section) {
    SectionRange range;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const auto name = sectionOf(doc.lines[i]);
        if (!name)
            continue;
        // Tested before the name is compared, so the next header ends the range even if it repeats
        // the same name; a repeated section further down is never searched.
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(*name, section))
            range.header = i;
    }
    if (range.header >= 0)
        range.end = doc.lines.size();
    return range;
}

} // namespace

QString IniFile::readString(const QString& section, const QString& key) const {
    const Document doc = load(m_path);
    const SectionRange range = findSection(doc, section);
    if (range.header < 0)
        return {};
    const QString wanted = key.trimmed();
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const auto entry = entryOf(doc.lines[i]);
        if (entry && sameName(entry->key, wanted))
            return entry->value.left(MaxValueLength);
    }
    return {};
}

int32_t IniFile::readInteger(const QString& section, const QString& key,
                             int32_t defaultValue) const {
    // A missing entry reads as empty text, which is no integer, so it yields the default just as
    // malformed text does.
    return parseProfileInteger(readString(section, key)).value_or(defaultValue);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    Document doc = load(m_path);
    // Writing what little we know over a file we could not read would lose all the rest.
    if (doc.unreadable)
        throw SettingsWriteError(m_path);
    const Line newLine{(key + u'=' + value).toUtf8(), doc.newline};
    SectionRange range = findSection(doc, section);

    // A last line without a break gets one before anything is added behind it.
    auto closeLastLine = [&doc] {
        if (!doc.lines.isEmpty() && doc.lines.back().ending.isEmpty())
            doc.lines.back().ending = doc.newline;
    };

    if (range.header < 0) {
        closeLastLine();
        doc.lines.append(Line{(u'[' + section + u']').toUtf8(), doc.newline});
        doc.lines.append(newLine);
    } else {
        qsizetype lastEntry = range.header;
        bool replaced = false;
        const QString wanted = key.trimmed();
        for (qsizetype i = range.header + 1; i < range.end; ++i) {
            const auto entry = entryOf(doc.lines[i]);
            if (entry && sameName(entry->key, wanted)) {
                // Only the bytes change and the line keeps its own ending. Stopping at the first
                // match changes the same entry that readString returns when a key occurs twice.
                doc.lines[i].bytes = newLine.bytes;
                replaced = true;
                break;
            }
            // Remembers the last line that is not blank, comments included, so that a new entry
            // goes before the blank lines separating sections. With the header at 0, an entry at
            // 1, a blank at 2 and the next header at 3, the new line is inserted at 2.
            if (!decoded(doc.lines[i].bytes).isEmpty())
                lastEntry = i;
        }
        if (!replaced) {
            if (lastEntry == doc.lines.size() - 1)
                closeLastLine();
            doc.lines.insert(lastEntry + 1, newLine);
        }
    }

    QByteArray bytes;
    for (const Line& line : doc.lines)
        bytes += line.bytes + line.ending;
    if (!writeFileSafely(m_path, bytes).ok())
        throw SettingsWriteError(m_path);
}

void IniFile::writeInteger(const QString& section, const QString& key, int32_t value) {
    writeString(section, key, QString::number(value));
}

} // namespace papyrant
