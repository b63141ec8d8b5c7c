#include "filedialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

#include <algorithm>

namespace papyrant {

namespace {

// Whether two names lead to the same file; `own` counts only as a full path.
bool sameFile(const QString& chosen, const QString& own) {
    if (own.isEmpty() || QDir::isRelativePath(own))
        return false;
    const QFileInfo a(chosen), b(own);
    if (QDir::cleanPath(a.absoluteFilePath()) == QDir::cleanPath(b.absoluteFilePath()))
        return true;
    const QString canonical = a.canonicalFilePath();
    return !canonical.isEmpty() && canonical == b.canonicalFilePath();
}

// Qt's dialog, without its overwrite question for the document's own file.
class QtFileDialog : public QFileDialog {
public:
    QtFileDialog(QWidget* parent, QString ownFile)
        : QFileDialog(parent), m_ownFile(std::move(ownFile)) {}

    void accept() override {
        // A native dialog has already returned; its question is asked by Execute.
        if (!testOption(DontUseNativeDialog)) {
            QFileDialog::accept();
            return;
        }
        const QStringList files = selectedFiles();
        const bool own =
            acceptMode() == AcceptSave && !files.isEmpty() && sameFile(files.first(), m_ownFile);
        setOption(DontConfirmOverwrite, own);
        QFileDialog::accept();
    }

private:
    QString m_ownFile;
};

// Qt appends the default suffix to every typed name without one; opening "LIESMICH" must find
// the file of that name where there is one.
QString withDefaultSuffix(const QString& file, const QString& suffix) {
    const QFileInfo info(file);
    if (suffix.isEmpty() || info.exists() || info.isSymLink() || info.fileName().contains(u'.'))
        return file;
    return file + u'.' + suffix;
}

// Qt's question before an existing file is replaced, in Qt's words; for the native dialogs,
// which would otherwise ask also about the document's own file. False: choose another name.
bool mayReplace(QWidget* owner, const QString& title, const QString& file) {
    const QString text =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
            .arg(QFileInfo(file).fileName());
    return QMessageBox::warning(owner, title, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

bool FileDialog::nativeAvailable() {
    if (QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs))
        return false;
    const QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    return theme && theme->usePlatformNativeDialog(QPlatformTheme::FileDialog);
}

FileDialog::FileDialog(Kind kind, QWidget* owner) : QObject(owner), m_kind(kind), m_owner(owner) {}

QStringList FileDialog::nameFilters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        result.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' ')));
    }
    return result;
}

bool FileDialog::Execute() {
    const QString ownFile = m_kind == Save ? FileName : QString();
    QtFileDialog dialog(m_owner, ownFile);
    dialog.setObjectName(objectName());
    // Only the filters' names show, as the filter list gives them.
    QFileDialog::Options options = QFileDialog::HideNameFilterDetails;
    const bool native = nativeAvailable();
    if (!native)
        options |= QFileDialog::DontUseNativeDialog;
    else if (m_kind == Save)
        options |= QFileDialog::DontConfirmOverwrite; // asked below, except for the own file
    dialog.setOptions(options);
    dialog.setAcceptMode(m_kind == Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // A typed name of a missing file, even in a missing folder, is returned as it is.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!Title.isEmpty())
        dialog.setWindowTitle(Title);
    const QStringList filters = nameFilters(Filter);
    dialog.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    if (m_kind == Save)
        dialog.setDefaultSuffix(DefaultExt);
    if (!InitialDir.isEmpty())
        dialog.setDirectory(InitialDir);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);

    // Wide enough for the name, size, type and date columns.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(780, 460)));
    QStringList files;
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return false;
        files = dialog.selectedFiles();
        if (files.isEmpty())
            return false;
        const QFileInfo chosen(files.first());
        if (!native || m_kind != Save || !(chosen.exists() || chosen.isSymLink()) ||
            sameFile(files.first(), ownFile) ||
            mayReplace(m_owner, dialog.windowTitle(), files.first()))
            break;
        // No: the dialog opens again on the name, as Qt's own stays open.
        dialog.setDirectory(chosen.absolutePath());
        dialog.selectFile(chosen.fileName());
    }
    const QString file =
        m_kind == Open ? withDefaultSuffix(files.first(), DefaultExt) : files.first();
    FileName = QDir::toNativeSeparators(file);
    // Without the patterns shown, Qt may hand back the filter's name alone.
    const QString chosen = dialog.selectedNameFilter();
    for (qsizetype i = 0; i < filters.size(); ++i)
        if (filters[i] == chosen || filters[i].startsWith(chosen + QLatin1String(" (")))
            FilterIndex = int(i) + 1;
    return true;
}

QString folderPart(const QString& fileName) {
#ifdef Q_OS_WIN
    const qsizetype last = std::max(
        {fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u':')});
#else
    const qsizetype last = fileName.lastIndexOf(u'/');
#endif
    return last < 0 ? QString() : fileName.left(last + 1);
}

} // namespace papyrant
