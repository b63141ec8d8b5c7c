/*
 * Supplies the fixed descriptions from which commands are shown: object name, category, caption,
 * hint, glyph and shortcut, in that order. The first ten rows carry a glyph, the later ones
 * NoGlyph. Rows with an empty last field have no shortcut.
 */
#include "commandtable.h"

namespace papyrant {

// The row's position is not its glyph index: DateiDrucken is the fifth row, yet its GlyphPrint is
// 9. The letters marked with "&" differ within each category, as do the shortcuts in the whole
// table, so a new row needs a free letter and a free key. A hint without "|" is its own short
// text, while "Kopieren|Auswahl in die Zwischenablage kopieren" gives the tooltip "Kopieren".
const QList<CommandEntry>& commandTable() {
    // Built once, at the first call, and kept until the program ends, so references to its rows
    // stay valid between calls. QString reads these literals as UTF-8, which the umlauts depend
    // on.
    static const QList<CommandEntry> table = {
        {"DateiNeu", "Datei", "&Neu", "Neue Textdatei erstellen", GlyphNew, {}},
        {"DateiOeffnen", "Datei", "Ö&ffnen", "Textdatei öffnen", GlyphOpen, {}},
        {"DateiSpeichern", "Datei", "&Speichern", "Textdatei speichern", GlyphSave, {}},
        {"DateiSpeichernAls",
         "Datei",
         "Speichern &als",
         "Textdatei speichern als ...",
         GlyphSaveAs,
         {}},
        {"DateiDrucken", "Datei", "&Drucken", "Datei ausdrucken", GlyphPrint, {}},
        {"DateiBeenden", "Datei", "Be&enden", "Programm beenden", GlyphExit, {}},
        {"HilfeUeber", "Hilfe", "Über Papyrant", "Infos über dieses Programm", GlyphAbout, {}},
        {"EditCut1", "Bearbeiten", "&Ausschneiden",
         "Ausschneiden|Auswahl in die Zwischenablage verschieben", GlyphCut,
         QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"EditCopy1", "Bearbeiten", "&Kopieren", "Kopieren|Auswahl in die Zwischenablage kopieren",
         GlyphCopy, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"EditPaste1", "Bearbeiten", "&Einfügen", "Einfügen|Inhalt der Zwischenablage einfügen",
         GlyphPaste, QKeySequence(Qt::CTRL | Qt::Key_V)},
        // After the three described commands: undo and selection, find and go to line. They
        // have no glyph and no tool button.
        {"BearbeitenRueckgaengig", "Bearbeiten", "&Rückgängig",
         "Rückgängig|Die letzte Änderung zurücknehmen", NoGlyph,
         QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"BearbeitenWiederherstellen", "Bearbeiten", "Wieder&herstellen",
         "Wiederherstellen|Die zurückgenommene Änderung wiederherstellen", NoGlyph,
         QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {"BearbeitenAllesMarkieren", "Bearbeiten", "Alles &markieren",
         "Alles markieren|Den ganzen Text auswählen", NoGlyph, QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"BearbeitenSuchen", "Bearbeiten", "&Suchen …", "Suchen|Text im Dokument suchen", NoGlyph,
         QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"BearbeitenWeitersuchen", "Bearbeiten", "&Weitersuchen",
         "Weitersuchen|Die nächste Fundstelle suchen", NoGlyph, QKeySequence(Qt::Key_F3)},
        {"BearbeitenVorherigesSuchen", "Bearbeiten", "&Vorheriges suchen",
         "Vorheriges suchen|Die vorige Fundstelle suchen", NoGlyph,
         QKeySequence(Qt::SHIFT | Qt::Key_F3)},
        {"BearbeitenErsetzen", "Bearbeiten", "Erse&tzen …", "Ersetzen|Text im Dokument ersetzen",
         NoGlyph, QKeySequence(Qt::CTRL | Qt::Key_H)},
        {"BearbeitenGeheZuZeile", "Bearbeiten", "&Gehe zu Zeile …",
         "Gehe zu Zeile|Den Cursor an den Anfang einer Zeile setzen", NoGlyph,
         QKeySequence(Qt::CTRL | Qt::Key_G)},
    };
    return table;
}

} // namespace papyrant
