#include "filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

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

} // namespace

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
    QtFileDialog dialog(m_owner, m_kind == Save ? FileName : QString());
    dialog.setObjectName(objectName());
    // Only the filters' names show, as the filter list gives them.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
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
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return false;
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
