#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

namespace papyrant {

// One command of the main window, as the menu and the tool bar show it.
struct CommandEntry {
    const char* name; // the action's object name
    QString category;
    QString caption; // "&" marks the menu's keyboard letter
    QString hint;    // short text, optionally "|" and a long text that is shown nowhere
    int image;       // index into the window's glyphs, or NoGlyph
    QKeySequence shortcut;

    // The part of the hint shown as a tooltip.
    QString shortHint() const { return hint.section(u'|', 0, 0); }
};

// The command table in its fixed order.
const QList<CommandEntry>& commandTable();

// The glyphs by index.
enum Glyph {
    NoGlyph = -1,
    GlyphNew,
    GlyphOpen,
    GlyphSave,
    GlyphSaveAs,
    GlyphExit,
    GlyphAbout,
    GlyphCut,
    GlyphCopy,
    GlyphPaste,
    GlyphPrint,
    GlyphCount
};

} // namespace papyrant
