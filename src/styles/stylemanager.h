#pragma once

#include "stylefile.h"

#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace papyrant {

// Raised after the search of the style resources when some of them could not be loaded.
class StyleLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program's colour styles: the native look "Windows" and the styles among the resources
// under ResourceFolder. One manager serves the whole process; every window takes the active
// style, because it is set on the application as a whole.
class StyleManager : public QObject {
    Q_OBJECT
public:
    static StyleManager& instance();

    static inline const QString NativeName = QStringLiteral("Windows");
    static inline const QString ResourceFolder = QStringLiteral(":/styles");

    // "Windows" first, then the display name of every style found among the resources. The
    // first use (of this or of TrySetStyle) searches the resources, once; when some of them
    // cannot be loaded it raises StyleLoadError after the search, and the others stay usable.
    QStringList styleNames();
    QString activeStyleName() const { return m_active; }

    // Makes the style of that name (case ignored) active and gives true; gives false, and shows
    // an error box when `showError` is set, when no style has that name. Asking for the active
    // style does nothing at all.
    bool TrySetStyle(const QString& name, bool showError);

    // Back to the state at program start (native look, nothing searched), for a second start in
    // the same process.
    void reset();

signals:
    // Sent right after a switch. Visible windows that must refresh themselves connect queued,
    // so that the handler that asked for the style finishes first.
    void activeStyleChanged(const QString& name);
    // Sent (queued) when a search that failed has nevertheless found styles, so that a list
    // that the failure left empty can be filled again.
    void styleNamesChanged();

private:
    StyleManager() = default;
    void search();
    const StyleFile* find(const QString& name) const;
    void apply(const StyleFile* style);
    void captureNativeLook();

    bool m_searched = false;
    std::vector<StyleFile> m_styles; // in the order found
    QString m_active = NativeName;
    bool m_nativeCaptured = false;
    QString m_nativeStyle;
    QPalette m_nativePalette;
    QPalette m_nativeToolTipPalette;
};

} // namespace papyrant
