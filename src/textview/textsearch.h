#pragma once

#include "textbuffer.h"

#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace papyrant {

struct SearchOptions {
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regularExpression = false;
};

struct TextMatch {
    qsizetype start = -1;
    qsizetype length = 0;
    bool isValid() const { return start >= 0; }
    qsizetype end() const { return start + length; }
    friend bool operator==(const TextMatch& a, const TextMatch& b) {
        return a.start == b.start && a.length == b.length;
    }
};

// What a long search is told and tells: a flag that stops it, and how far it has come in units
// of the text (read from another thread while it runs).
struct SearchControl {
    const std::atomic_bool* cancel = nullptr;
    std::atomic<qsizetype>* progress = nullptr;
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    void report(qsizetype done) const {
        if (progress)
            progress->store(done, std::memory_order_relaxed);
    }
};

// Finds a pattern in a text buffer, on its storage, a line at a time: no match spans a line
// break or splits a surrogate pair. Plain patterns match unit for unit, or without case under
// Unicode's simple case folding (one character for one: "ß" is not "ss"). A whole-word match has
// no letter, digit or underscore (of any script) right before or after it. Regular expressions
// are QRegularExpression's, matched against one line at a time, so ^ and $ are its ends (a long
// line a window at a time, with the same matches).
//
// The matches of a text are those a search from its start meets one after the other, each
// starting where the one before ends (one unit further after an empty match). A search is const
// and reads the buffer only, so it may run on a thread of its own over a snapshot.
class TextSearch {
public:
    TextSearch() = default;
    TextSearch(const QString& pattern, SearchOptions options);

    // An empty pattern, or an expression that does not compile, finds nothing.
    bool isValid() const;
    // Why an expression does not compile, in the words of the expression engine.
    QString errorString() const;
    const QString& pattern() const { return m_pattern; }
    SearchOptions options() const { return m_options; }

    // The first match starting at `from` or later, and before `before` (-1: the end); an empty
    // match at `from` itself only where `emptyAtFrom` allows it.
    TextMatch findForward(const TextBuffer& text, qsizetype from, bool emptyAtFrom = true,
                          qsizetype before = -1, const SearchControl& control = {}) const;
    // The match starting last before `before`, at `from` or later.
    TextMatch findBackward(const TextBuffer& text, qsizetype before, qsizetype from = 0,
                           const SearchControl& control = {}) const;

    // Visits the text's matches in order until the visitor returns false; for an expression the
    // match object too (null otherwise). False when cancelled.
    using Visitor = std::function<bool(const TextMatch&, const QRegularExpressionMatch*)>;
    bool forEachMatch(const TextBuffer& text, const Visitor& visit,
                      const SearchControl& control = {}) const;
    // -1 when cancelled.
    qsizetype count(const TextBuffer& text, const SearchControl& control = {}) const;

    // The text that replaces a match: plain text as it is; for an expression \1..\9 and $0..$9
    // give the groups ($0 the whole match), \\ and $$ a backslash and a dollar sign.
    static QString expand(const QString& replacement, const QRegularExpressionMatch& match);
    // The replacement for `match` as the search finds it there, or nothing when `match` is not
    // one of its matches.
    std::optional<QString> replacementAt(const TextBuffer& text, const TextMatch& match,
                                         const QString& replacement) const;

    // Every match replaced: where each lies and what goes in, to be made with
    // TextDocument::replace as one step. Nothing when there is no match or when cancelled.
    struct Replaced {
        ScatteredEdit edit;
        qsizetype replacements = 0;
    };
    std::optional<Replaced> replaceAll(const TextBuffer& text, const QString& replacement,
                                       const SearchControl& control = {}) const;

    // Letters, digits and the underscore.
    static bool isWordCharacter(char32_t c);

    // For tests only: expressions read lines longer than `units` in windows of that size
    // (0 restores the normal size).
    static void setWindowForTesting(qsizetype units);

private:
    enum class Found { Yes, No, Cancelled };
    // The engine's first match in one line seen whole, starting at `from` or later.
    // `valid`: the line holds no half of a surrogate pair, which the engine refuses.
    Found regexAt(QStringView line, bool valid, qsizetype from, QRegularExpressionMatch& found,
                  const SearchControl& control) const;
    // The first match in one line seen whole, starting at `from` or later.
    Found regexInLine(QStringView line, bool valid, qsizetype from, bool emptyAtFrom,
                      QRegularExpressionMatch& found, const SearchControl& control) const;
    // Calls `found` for every plain match starting in [from, before), overlapping ones too.
    bool scanPlain(const TextBuffer& text, qsizetype from, qsizetype before,
                   const std::function<bool(qsizetype)>& found, const SearchControl& control) const;
    // The first place at `from` or later where the units every match of the expression holds
    // start, the text's length when there is none; -1 when cancelled.
    // `piece` is the stored piece at `pieceStart` that holds `from`.
    qsizetype nextRequired(const TextBuffer& text, qsizetype from, QStringView piece,
                           qsizetype pieceStart, const SearchControl& control) const;
    // Where the units every match of the expression holds last start wholly within
    // [lower, before); -1 when they do not, or when cancelled.
    qsizetype previousRequired(const TextBuffer& text, qsizetype lower, qsizetype before,
                               const SearchControl& control) const;
    // Calls `visit` for each line from the one holding `from` on, with its start. False when
    // cancelled.
    bool forEachLine(const TextBuffer& text, qsizetype from,
                     const std::function<bool(qsizetype, QStringView)>& visit,
                     const SearchControl& control) const;

    QString m_pattern;
    SearchOptions m_options;
    QRegularExpression m_regex;
    // A plain pattern without case, prepared for scanning (see textsearch.cpp).
    struct Folded;
    std::shared_ptr<const Folded> m_folded;
    // Units every match of the expression holds, where it has such (see textsearch.cpp).
    struct Required;
    std::shared_ptr<const Required> m_required;
};

} // namespace papyrant
