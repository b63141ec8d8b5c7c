#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace papyrant {

// An open or save dialog that remembers, between uses, the file name last confirmed in it and
// the filter last chosen in it. The platform's native dialog where its theme offers one (Windows,
// a desktop's platform theme or portal), Qt's own dialog widgets otherwise. No must-exist checks
// of our own. A save dialog asks Qt's question before it returns an existing file, except for
// the file it proposed (FileName as a full path on opening): that is the document's own file,
// replaced without a question.
class FileDialog : public QObject {
    Q_OBJECT
public:
    enum Kind { Open, Save };
    FileDialog(Kind kind, QWidget* owner);

    QString Title;       // empty: Qt's own caption for the kind of dialog
    QString Filter;      // display name and pattern, separated by bars: "Textdateien|*.txt|..."
    QString DefaultExt;  // added to a typed name without an extension; in an open dialog
                         // only where no file of the typed name exists
    QString InitialDir;  // empty: the dialog chooses the folder
    QString FileName;    // proposed on opening; the confirmed full path afterwards
    int FilterIndex = 1; // 1-based, as chosen last

    // True when the user confirmed a name; false when cancelled, and then nothing changed.
    bool Execute();

    // Whether the platform offers native file dialogs; where not, Qt's own are used.
    static bool nativeAvailable();

    // "Name|*.a;*.b|..." as Qt name filters "Name (*.a *.b)"; "*.*" means every file.
    static QStringList nameFilters(const QString& filter);

private:
    Kind m_kind;
    QWidget* m_owner;
};

// The folder part of a file name: up to and including its last separator, or empty.
QString folderPart(const QString& fileName);

} // namespace papyrant
