/*
 * Puts a TextDocument and a simple model through the same edits and reports a difference as a
 * string, which is empty when both agree. Script::step() draws an operation from its source,
 * applies it to both sides and keeps a caret between calls, so that typing and deleting can form
 * runs; trouble seen inside the step goes to failure. The caller checks failure and then runs
 * compareState(), or the costlier compare(), which finds the paragraph starts afresh by scanning
 * the reference text. Announced has to follow the document before the first edit, since it only
 * adds up what is signalled from then on.
 */
#pragma once

// A plain reference for the text model, shared by the differential test (tests/textview) and the
// fuzz target (fuzz/), which include nothing from each other:
// the text in one QString, each undo step the list of its edits, and random edit scripts that
// run against both and compare them after every step.
#include "textview/textdocument.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <vector>

namespace modelcheck {

using papyrant::TextBuffer;
using papyrant::TextBufferBuilder;
using papyrant::TextDocument;
using EditKind = TextDocument::EditKind;

// m_done divides m_steps: the steps below it are applied, those from it on can be redone. m_clean
// is the value of m_done at which the text counts as unmodified, or -1 when no undo or redo leads
// back there. Whenever m_run or m_groupOpen is set, the last step in m_steps is also the last one
// applied, so replace() may add to it.
class Reference {
public:
    QString text;

    // After a save at m_done 2, an undo gives 1 and the text is modified; a redo gives 2 and it is
    // clean again. With m_clean at -1 this stays true, as m_done is never negative.
    bool isModified() const { return m_done != m_clean; }
    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < qsizetype(m_steps.size()); }

    // Makes the change and records it either in the last step, when it continues a run or an open
    // group, or as a new step. A call that removes and adds nothing leaves even the redo steps
    // alone.
    void replace(qsizetype from, qsizetype count, const QString& added, EditKind kind) {
        if (count == 0 && added.isEmpty())
            return;
        // The removed text has to be copied before the replacement, as undo() has no other source
        // for it.
        const Edit edit{from, text.mid(from, count), added};
        text.replace(from, count, added);
        // A new edit drops the steps that were undone. If the clean state lay among them, it can't
        // be reached again: saved at 3, undone to 1 and edited, m_clean becomes -1, or else two
        // further edits would wrongly look unmodified.
        m_steps.resize(size_t(m_done));
        if (m_clean > m_done)
            m_clean = -1;
        // Typing without a break, or deleting without a break, can be part of a run.
        const bool runs =
            (kind == EditKind::Typing && !edit.added.contains(u'\n')) ||
            (kind == EditKind::Deleting && added.isEmpty() && !edit.removed.contains(u'\n'));
        bool joins = false;
        // An edit right at the clean state never joins, because growing that step would leave
        // m_done equal to m_clean although the text has changed.
        if (runs && m_run && m_depth == 0 && kind == m_runKind && m_done != m_clean) {
            // Typing goes on only as a pure insertion where the last one ended. Deleting goes on
            // in both directions: with m_runAt at 5, a backspace removes unit 4 (4 + 1 == 5) and a
            // forward delete removes unit 5.
            if (kind == EditKind::Typing)
                joins = count == 0 && from == m_runAt;
            else
                joins = from + count == m_runAt || from == m_runAt;
        }
        if (joins) {
            m_steps.back().edits.push_back(edit);
        } else if (m_depth > 0 && m_groupOpen && m_done != m_clean) {
            // Inside a group the edits share one step whatever their kind, and wherever they are.
            // After a save in the middle of a group the next edit takes the branch below instead,
            // so the saved state keeps its own place in the history.
            m_steps.back().edits.push_back(edit);
        } else {
            // A group's step is stored as Other, so that undo() doesn't work out its caret as for
            // a run of deleting.
            m_steps.push_back({{edit}, m_depth > 0 ? EditKind::Other : kind});
            ++m_done;
            m_groupOpen = m_depth > 0;
            m_runKind = kind;
            // An edit that holds a break still gets its own step, but leaves no run for the next
            // one to join.
            m_run = m_depth == 0 && runs;
        }
        if (m_run)
            m_runAt = kind == EditKind::Typing ? from + added.size() : from;
    }

    // The caret undo and redo give: after the text restored, as in Qt's fields. A run of
    // deleting restores one stretch of text; otherwise the first edit undone last counts.
    qsizetype undo() {
        if (!canUndo())
            return -1;
        // Any move through the history ends the run and closes the group's step. If the group
        // itself is still open, its next edit starts a new step.
        m_run = m_groupOpen = false;
        const Step& step = m_steps[size_t(--m_done)];
        qsizetype start = step.edits.front().from, restored = 0;
        // The edits are taken back last first, since each position refers to the text as it was
        // after the edits before it.
        for (auto it = step.edits.rbegin(); it != step.edits.rend(); ++it) {
            text.replace(it->from, it->added.size(), it->removed);
            start = std::min(start, it->from);
            restored += it->removed.size();
        }
        // Two forward deletes at 1 in "abcd" remove "b" and then "c", both from 1. The lowest
        // start 1 plus 2 restored units gives the caret 3, behind "bc"; the first edit alone would
        // give 2.
        if (step.kind == EditKind::Deleting)
            return start + restored;
        return step.edits.front().from + step.edits.front().removed.size();
    }
    qsizetype redo() {
        if (!canRedo())
            return -1;
        m_run = m_groupOpen = false;
        // Reads the step at the old m_done and then counts it as applied, the mirror of the
        // decrement in undo(). The edits run in their first order, and the caret ends behind what
        // the last one added.
        const Step& step = m_steps[size_t(m_done++)];
        for (const Edit& edit : step.edits)
            text.replace(edit.from, edit.removed.size(), edit.added);
        return step.edits.back().from + step.edits.back().added.size();
    }
    // Groups nest, and only the outermost end closes the step. Ending the run here keeps the
    // group's first edit out of typing done before it.
    void beginEditGroup() {
        ++m_depth;
        m_run = false;
    }
    void endEditGroup() {
        // An end without a begin changes nothing, so the depth can't fall below zero.
        if (m_depth > 0 && --m_depth == 0)
            m_groupOpen = false;
    }
    int groupDepth() const { return m_depth; }
    void setModified(bool modified) {
        // Marking the text modified gives up the clean state for good: undoing everything still
        // leaves it modified, until a later call or a load sets a new one.
        m_clean = modified ? -1 : m_done;
        m_run = false;
    }
    void clearUndoHistory() {
        // This has to be worked out before m_done is reset. An unmodified text stays unmodified at
        // the new count 0, and a modified one has no step left that leads back.
        m_clean = isModified() ? -1 : 0;
        m_steps.clear();
        m_done = 0;
        m_run = m_groupOpen = false;
    }
    void load(const QString& newText) {
        text = newText;
        clearUndoHistory();
        // A loaded text is clean, even where the text it replaces was modified. The group depth is
        // kept, so a group open before a load is still open after it.
        m_clean = 0;
    }

private:
    struct Edit {
        qsizetype from;
        QString removed;
        QString added;
    };
    struct Step {
        std::vector<Edit> edits;
        EditKind kind;
    };
    std::vector<Step> m_steps;
    qsizetype m_done = 0;
    qsizetype m_clean = 0;
    int m_depth = 0;
    bool m_groupOpen = false;
    // The run of typing or deleting the last step holds, and where it would go on.
    bool m_run = false;
    EditKind m_runKind = EditKind::Other;
    qsizetype m_runAt = 0;
};

// What the document announced, followed through its signals.
struct Announced {
    qsizetype length = 0;
    bool modified = false;
    bool undo = false;
    bool redo = false;

    // Takes only the length from the document; the three flags start as false, so it must be a new
    // document with no history. The connections hold this object's address, so it may not be
    // copied or moved away while the document still sends signals.
    void follow(TextDocument& document) {
        length = document.length();
        QObject::connect(
            &document, &TextDocument::contentsChange, &document,
            [this](qsizetype, qsizetype removed, qsizetype added) { length += added - removed; });
        QObject::connect(&document, &TextDocument::modificationChanged, &document,
                         [this](bool on) { modified = on; });
        QObject::connect(&document, &TextDocument::undoAvailable, &document,
                         [this](bool on) { undo = on; });
        QObject::connect(&document, &TextDocument::redoAvailable, &document,
                         [this](bool on) { redo = on; });
    }
};

// Units that matter: breaks, the separators that are not breaks, noncharacters, NUL, CR, a pair
// and lone surrogates.
inline const char16_t Alphabet[] = {u'a',   u'b',   u' ',   u'\n',  u'\n',  u'\n',
                                    u'x',   0x2029, 0x2028, 0x0000, 0xFDD0, 0xFDD1,
                                    0x00A0, u'\r',  0xD800, 0xDC00, 0xD83D, 0xDE00};

// Whether the buffer holds the text, compared piece by piece without a copy of either.
inline bool sameText(const TextBuffer& buffer, const QString& text) {
    // Equal lengths also keep the slices below within the text.
    if (buffer.length() != text.size())
        return false;
    qsizetype at = 0;
    bool same = true;
    buffer.forEachPiece(0, buffer.length(), [&](QStringView piece) {
        // same holds the result of the latest piece only. Returning it ends the walk at the first
        // difference; otherwise a later piece that matches would hide it.
        same = piece == QStringView(text).sliced(at, piece.size());
        at += piece.size();
        return same;
    });
    return same;
}

// Random choices from a pseudo-random generator or from fuzz input.
template <class Source> class Script {
public:
    struct Limits {
        qsizetype blockSize = 8; // what the buffer uses, to size large edits
        qsizetype maxLength = 4000;
    };

    // What went wrong inside a step (a caret, the builder's count), or empty.
    QString failure;
    // Whether step() says what it did. Off, it gives an empty string, and a fuzz run spends
    // nothing on the words; a failing input runs again with them on.
    bool describe = true;

    Script(Source& source, Limits limits) : m_source(source), m_limits(limits) {}

    // A range with a single choice takes nothing from the source, so a script's later choices
    // depend on the text lengths so far as well as on the input.
    qsizetype below(qsizetype n) { return n <= 1 ? 0 : m_source.below(n); }

    // The result can be one unit longer than maxSize, when the last pick is a surrogate pair;
    // hence the extra unit reserved. The other surrogates in the alphabet are added alone, so
    // unpaired ones occur too.
    QString randomText(qsizetype maxSize) {
        const qsizetype size = below(maxSize + 1);
        QString text;
        text.reserve(size + 1);
        while (text.size() < size) {
            const char16_t c = Alphabet[below(qsizetype(std::size(Alphabet)))];
            if (c == 0xD83D) {
                text.append(QChar(c));
                text.append(QChar(0xDE00));
            } else {
                text.append(QChar(c));
            }
        }
        return text;
    }

    // One step against both; its description for a failure report.
    QString step(TextDocument& document, Reference& reference) {
        const qsizetype length = reference.text.size();
        const bool tooLong = length > m_limits.maxLength;
        const qsizetype big = 3 * m_limits.blockSize;
        qsizetype op = below(100);
        // Past maxLength, small inserts turn into removals. This holds the length down but is no
        // hard limit, as typing and replacements can still add to the text.
        if (tooLong && op < 45)
            op = 30;
        // Edits elsewhere in the text don't move the caret, so it may lie behind the end after a
        // removal.
        m_caret = std::min(m_caret, length);
        if (op < 30) {
            const qsizetype at = below(length + 1);
            const QString text = randomText(below(4) == 0 ? big : 8);
            return apply(document, reference, at, 0, text, EditKind::Other);
        }
        if (op < 45) {
            const qsizetype at = below(length + 1);
            const qsizetype count = below(std::min(length - at, below(4) == 0 ? big : 8) + 1);
            return apply(document, reference, at, count, QString(), EditKind::Other);
        }
        if (op < 55) {
            const qsizetype at = below(length + 1);
            const qsizetype count = below(std::min<qsizetype>(length - at, 12) + 1);
            return apply(document, reference, at, count, randomText(6), EditKind::Other);
        }
        if (op < 70) {
            // Typing: mostly on at the caret, over a selection now and then.
            if (below(8) == 0)
                m_caret = below(length + 1);
            // A selection of at least one unit makes the reference start a new step, as only pure
            // insertions continue a run.
            const qsizetype selected =
                below(6) == 0 ? below(std::min<qsizetype>(length - m_caret, 4) + 1) : 0;
            const QString text = randomText(2);
            const QString result =
                apply(document, reference, m_caret, selected, text, EditKind::Typing);
            // The caret now stands where the reference expects the run to go on, so the next
            // typing step usually joins this one.
            m_caret += text.size();
            return result;
        }
        if (op < 78) {
            if (below(8) == 0)
                m_caret = below(length + 1);
            const bool backwards = below(2) == 0;
            if (backwards ? m_caret == 0 : m_caret == length)
                return QStringLiteral("nothing to delete");
            // A backspace moves the caret along with the deletion and a forward delete leaves it,
            // so a mix of both still forms one run. Units go one at a time, which can split a
            // surrogate pair and leave half of it in the text.
            const qsizetype at = backwards ? m_caret - 1 : m_caret;
            if (backwards)
                --m_caret;
            return apply(document, reference, at, 1, QString(), EditKind::Deleting);
        }
        if (op < 85) {
            const qsizetype caret = document.undo();
            const qsizetype expected = reference.undo();
            if (caret != expected)
                failure =
                    QStringLiteral("undo gave the caret %1, expected %2").arg(caret).arg(expected);
            // Both sides give -1 when there is nothing to undo, which is no valid position for the
            // edits that follow.
            m_caret = std::max<qsizetype>(caret, 0);
            return QStringLiteral("undo");
        }
        if (op < 90) {
            const qsizetype caret = document.redo();
            const qsizetype expected = reference.redo();
            if (caret != expected)
                failure =
                    QStringLiteral("redo gave the caret %1, expected %2").arg(caret).arg(expected);
            m_caret = std::max<qsizetype>(caret, 0);
            return QStringLiteral("redo");
        }
        if (op < 93) {
            // At depth 3 the group is always ended. At depth 0 an end can come without a begin, so
            // both sides also have to agree on that.
            if (reference.groupDepth() < 3 && below(2) == 0) {
                document.beginEditGroup();
                reference.beginEditGroup();
                return QStringLiteral("begin group");
            }
            document.endEditGroup();
            reference.endEditGroup();
            return QStringLiteral("end group");
        }
        if (op < 95) {
            const bool modified = below(3) == 0;
            document.setModified(modified);
            reference.setModified(modified);
            return describe ? QStringLiteral("set modified %1").arg(modified) : QString();
        }
        if (op < 98)
            return walkHistory(document, reference);
        if (op < 99) {
            if (below(4) != 0)
                return load(document, reference);
            document.clearUndoHistory();
            reference.clearUndoHistory();
            return QStringLiteral("clear undo history");
        }
        if (below(3) == 0)
            return scattered(document, reference);
        // A large insert or remove, across several blocks.
        if (below(2) == 0 || tooLong) {
            // Removes up to twelve blocks: with a block size of 8, big is 24 and the count at most
            // 96. A text that is too long comes here instead of growing by the large insert.
            const qsizetype at = below(length + 1);
            const qsizetype count = std::min(length - at, big * 4);
            return apply(document, reference, at, count, QString(), EditKind::Other);
        }
        return apply(document, reference, below(length + 1), 0, randomText(big * 4),
                     EditKind::Other);
    }

    // A new text through the builder, fed in pieces of random sizes, with a reserve that is
    // missing, too small, right or too large.
    QString load(TextDocument& document, Reference& reference) {
        const QString text = randomText(below(2) == 0 ? 40 * m_limits.blockSize : 40);
        TextBufferBuilder builder;
        const qsizetype reserve = below(4);
        if (reserve == 1)
            builder.reserve(text.size() / 2);
        else if (reserve == 2)
            builder.reserve(text.size());
        else if (reserve == 3)
            builder.reserve(text.size() + below(100));
        qsizetype done = 0;
        while (done < text.size()) {
            // At least one unit and never more than is left: with 5 to go, below() gives 0 to 4
            // and the piece is 1 to 5. The loop therefore ends exactly at the end of the text.
            const qsizetype piece =
                1 + below(std::min<qsizetype>(text.size() - done, 3 * m_limits.blockSize));
            if (below(2) == 0) {
                builder.append(QStringView(text).sliced(done, piece));
            } else {
                // Asks for up to 7 units more than it fills, so that commit() with less than the
                // space requested is tried as well.
                char16_t* space = builder.space(piece + below(8));
                std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()) + done, piece, space);
                builder.commit(piece);
            }
            done += piece;
        }
        // The count has to be read before take() hands the buffer over.
        if (builder.length() != text.size())
            failure = QStringLiteral("the builder counts %1 units, not %2")
                          .arg(builder.length())
                          .arg(text.size());
        document.setBuffer(builder.take());
        reference.load(text);
        m_caret = 0;
        if (!describe)
            return QString();
        return QStringLiteral("load %1 units, reserve mode %2").arg(text.size()).arg(reserve);
    }

    // Undo all the way and redo all the way back, comparing every state on the way.
    QString walkHistory(TextDocument& document, Reference& reference) {
        int steps = 0;
        for (int direction : {-1, 1}) {
            for (;;) {
                const qsizetype caret = direction < 0 ? document.undo() : document.redo();
                const qsizetype expected = direction < 0 ? reference.undo() : reference.redo();
                // The state is compared after the last call too, the one that gives -1, so a call
                // with nothing left to do must leave the text as it is.
                if (caret != expected || !sameText(document.buffer(), reference.text) ||
                    document.isModified() != reference.isModified()) {
                    failure =
                        QStringLiteral("%1 %2 steps into a walk through the history: caret "
                                       "%3 (expected %4), text %5, modified %6 (expected %7)")
                            .arg(direction < 0 ? QStringLiteral("undo") : QStringLiteral("redo"))
                            .arg(steps)
                            .arg(caret)
                            .arg(expected)
                            .arg(sameText(document.buffer(), reference.text) ? "same"
                                                                             : "different")
                            .arg(document.isModified())
                            .arg(reference.isModified());
                    // Leaves only the inner loop; the walk in the other direction still runs, and
                    // a difference found there replaces this message.
                    break;
                }
                if (caret < 0)
                    break;
                ++steps;
            }
        }
        m_caret = 0;
        if (!describe)
            return QString();
        return QStringLiteral("walk through %1 steps of history").arg(steps / 2);
    }

    // Replacements spread over the text as one edit, as replacing every match makes them; the
    // reference replaces the span from the first to the end of the last at once.
    QString scattered(TextDocument& document, Reference& reference) {
        const qsizetype length = reference.text.size();
        papyrant::ScatteredEdit edit;
        struct Replacement {
            qsizetype at, count;
            QString text;
        };
        std::vector<Replacement> made;
        qsizetype position = below(length + 1);
        QString text;
        for (qsizetype n = 1 + below(10); n > 0; --n) {
            // Positions refer to the text before the edit and never go back: each match starts at
            // or behind the end of the one before, so replacements can touch but not overlap.
            const qsizetype at = position + below(below(4) == 0 ? 3 * m_limits.blockSize : 6);
            if (at > length)
                break;
            const qsizetype count = below(std::min<qsizetype>(length - at, 6) + 1);
            // One time in three the previous text is used again, so neighbouring replacements can
            // share the same string.
            if (below(3) != 0)
                text = randomText(4);
            if (count == 0 && text.isEmpty())
                continue; // changes nothing, and the edit keeps no such piece
            edit.add(at, count, text);
            made.push_back({at, count, text});
            position = at + count;
        }
        if (made.empty())
            return QStringLiteral("no replacements");
        const qsizetype from = made.front().at;
        QString span = reference.text.mid(from, position - from);
        // Going from the last to the first keeps the earlier offsets valid. In "abcdef" with "b"
        // to "X" and "e" to "YY", the span from 1 to 5 is "bcde"; it becomes "bcdYY" and then
        // "XcdYY", and the reference replaces 4 units at 1.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            span.replace(it->at - from, it->count, it->text);
        document.replace(std::move(edit));
        reference.replace(from, position - from, span, EditKind::Other);
        return QStringLiteral("%1 replacements from %2 to %3").arg(made.size()).arg(from).arg(
            position);
    }

private:
    QString apply(TextDocument& document, Reference& reference, qsizetype at, qsizetype count,
                  const QString& text, EditKind kind) {
        document.replace(at, count, text, kind);
        reference.replace(at, count, text, kind);
        if (!describe)
            return QString();
        // Control characters would break up the report's line, so they are shown as the last digit
        // of their code: a line feed (10) as 0, a carriage return (13) as 3.
        QString shown = text.left(12);
        for (QChar& c : shown)
            if (c.unicode() < 32)
                c = QChar(u'0' + c.unicode() % 10);
        return QStringLiteral("replace %1 %2 by %3 units \"%4\" as %5")
            .arg(at)
            .arg(count)
            .arg(text.size())
            .arg(shown)
            .arg(int(kind));
    }

    Source& m_source;
    Limits m_limits;
    qsizetype m_caret = 0;
};

// The first difference between the document and the reference, or an empty string. `below`
// picks the samples on a large text.
template <class Below>
QString compareBuffer(const TextBuffer& buffer, const QString& text, qsizetype blockSize, bool full,
                      Below below) {
    const auto fail = [](const QString& what) { return what; };
    if (buffer.length() != text.size())
        return fail(QStringLiteral("length %1, expected %2").arg(buffer.length()).arg(text.size()));
    if (buffer.text() != text)
        return fail(QStringLiteral("text differs"));
    // There is always one paragraph more than there are breaks: "ab\n" gives the starts 0 and 3,
    // the second paragraph being empty. U+2028 and U+2029 start none.
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\n')
            starts.push_back(i + 1);
    const qsizetype paragraphs = qsizetype(starts.size());
    if (buffer.paragraphCount() != paragraphs)
        return fail(QStringLiteral("%1 paragraphs, expected %2")
                        .arg(buffer.paragraphCount())
                        .arg(paragraphs));
    const auto checkParagraph = [&](qsizetype p) -> QString {
        const qsizetype start = starts[size_t(p)];
        // The break belongs to neither length: for "ab\ncd" paragraph 0 runs from 0 to 2 and is 2
        // long. Position 2, the break itself, still has to be found in paragraph 0.
        const qsizetype end = p + 1 < paragraphs ? starts[size_t(p + 1)] - 1 : text.size();
        if (buffer.paragraphStart(p) != start)
            return QStringLiteral("paragraph %1 starts at %2, expected %3")
                .arg(p)
                .arg(buffer.paragraphStart(p))
                .arg(start);
        if (buffer.paragraphLength(p) != end - start)
            return QStringLiteral("paragraph %1 is %2 long, expected %3")
                .arg(p)
                .arg(buffer.paragraphLength(p))
                .arg(end - start);
        if (buffer.paragraphAt(start) != p || buffer.paragraphAt(end) != p)
            return QStringLiteral("paragraphAt at the ends of paragraph %1").arg(p);
        return QString();
    };
    if (full) {
        for (qsizetype p = 0; p < paragraphs; ++p)
            if (QString error = checkParagraph(p); !error.isEmpty())
                return error;
    } else {
        // The first screenful, as a view reads it, and random ones.
        for (qsizetype p = 0; p < std::min<qsizetype>(paragraphs, 50); ++p)
            if (QString error = checkParagraph(p); !error.isEmpty())
                return error;
        for (int i = 0; i < 200; ++i)
            if (QString error = checkParagraph(below(paragraphs)); !error.isEmpty())
                return error;
    }
    for (int i = 0; i < (full ? 40 : 200); ++i) {
        const qsizetype position = below(text.size() + 1);
        // The last start at or before the position: with starts 0 and 3, position 2 gives 1 - 1 =
        // 0 and position 3 gives 2 - 1 = 1. As the first start is 0, the result is never negative.
        const qsizetype expected =
            qsizetype(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) -
            1;
        if (buffer.paragraphAt(position) != expected)
            return QStringLiteral("paragraphAt(%1) is %2, expected %3")
                .arg(position)
                .arg(buffer.paragraphAt(position))
                .arg(expected);
        // The position may be the end of the text, which is valid for paragraphAt() but has no
        // unit to read.
        if (position < text.size() && buffer.at(position) != text[position].unicode())
            return QStringLiteral("at(%1) differs").arg(position);
        // Up to three blocks long, so that many of the ranges run across block edges.
        const qsizetype count =
            below(std::min<qsizetype>(text.size() - position, 3 * blockSize) + 1);
        if (buffer.text(position, count) != QStringView(text).sliced(position, count))
            return QStringLiteral("text(%1, %2) differs").arg(position).arg(count);
    }

    // The pieces: together the text; each a block of sane size that does not cut a pair.
    QString joined;
    std::vector<QStringView> pieces;
    buffer.forEachPiece(0, buffer.length(), [&](QStringView piece) {
        joined += piece;
        pieces.push_back(piece);
        return true;
    });
    if (joined != text)
        return fail(QStringLiteral("the pieces differ from the text"));
    for (size_t i = 0; i < pieces.size(); ++i) {
        // With a block size of 8, a piece may have 3 to 16 units. The lower bound doesn't apply to
        // a single piece, as a short text can't fill one.
        if (pieces[i].size() > 2 * blockSize)
            return QStringLiteral("block %1 has %2 units").arg(i).arg(pieces[i].size());
        if (pieces.size() > 1 && pieces[i].size() < blockSize / 2 - 1)
            return QStringLiteral("block %1 of %2 has only %3 units")
                .arg(i)
                .arg(pieces.size())
                .arg(pieces[i].size());
        if (i + 1 < pieces.size() && pieces[i].back().isHighSurrogate() &&
            pieces[i + 1].front().isLowSurrogate())
            return QStringLiteral("blocks %1 and %2 cut a surrogate pair").arg(i).arg(i + 1);
    }
    if (!text.isEmpty()) {
        // The walk above began at 0 and took in everything; this one can begin and end inside a
        // block, or cover nothing at all.
        const qsizetype from = below(text.size()), count = below(text.size() - from + 1);
        QString part;
        buffer.forEachPiece(from, count, [&](QStringView piece) {
            part += piece;
            return true;
        });
        if (part != QStringView(text).sliced(from, count))
            return QStringLiteral("the pieces of (%1, %2) differ").arg(from).arg(count);
    }
    return QString();
}

// What costs nothing to compare: the length, the undo state and what the signals said.
inline QString compareState(const TextDocument& document, const Reference& reference,
                            const Announced& announced) {
    const QString& text = reference.text;
    if (document.buffer().length() != text.size())
        return QStringLiteral("length %1, expected %2")
            .arg(document.buffer().length())
            .arg(text.size());
    if (document.isModified() != reference.isModified())
        return QStringLiteral("modified %1, expected %2")
            .arg(document.isModified())
            .arg(reference.isModified());
    if (document.canUndo() != reference.canUndo() || document.canRedo() != reference.canRedo())
        return QStringLiteral("undo %1 redo %2, expected %3 %4")
            .arg(document.canUndo())
            .arg(document.canRedo())
            .arg(reference.canUndo())
            .arg(reference.canRedo());
    // The sum of all announced changes must give the real length, so a signal that is missing,
    // doubled or has wrong counts shows up here even when the text itself is right.
    if (announced.length != text.size())
        return QStringLiteral("the changes announced add up to %1 units").arg(announced.length);
    if (announced.modified != document.isModified() || announced.undo != document.canUndo() ||
        announced.redo != document.canRedo())
        return QStringLiteral("the signals announced modified %1 undo %2 redo %3")
            .arg(announced.modified)
            .arg(announced.undo)
            .arg(announced.redo);
    return QString();
}

// below is passed by value, so a generator that holds its own state, as Samples in the fuzz target
// does, starts from the caller's state in each call and draws the same sequence again.
template <class Below>
QString compare(const TextDocument& document, const Reference& reference,
                const Announced& announced, qsizetype blockSize, bool full, Below below) {
    if (QString error = compareBuffer(document.buffer(), reference.text, blockSize, full, below);
        !error.isEmpty())
        return error;
    return compareState(document, reference, announced);
}

} // namespace modelcheck
