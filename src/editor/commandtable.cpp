#include "commandtable.h"

namespace papyrant {

const QList<CommandEntry>& commandTable() {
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
    };
    return table;
}

} // namespace papyrant
