// The menu a right click on the view opens, with the entries and texts of Qt's text fields.
#include "textview.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>
#include <private/qguiapplication_p.h>

namespace papyrant {

namespace {

// The shortcut after an entry's text, unless the window binds that key itself.
QString shortcutText(QKeySequence::StandardKey key) {
    // Any one of these leaves the entry without a shortcut: the application attribute, the
    // platform's style hint, or a shortcut already registered for the key.
    if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) ||
        !QGuiApplication::styleHints()->showShortcutsInContextMenus() ||
        QGuiApplicationPrivate::instance()->shortcutMap.hasShortcutForKeySequence(key))
        return {};
    // QMenu shows what follows the tab in its shortcut column. It is text only and binds no key.
    return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

// The texts are looked up in the context of Qt's own text control, so translations loaded for Qt
// apply here; `source` must match Qt's string exactly, ampersand included. `name` serves both as
// object name and as theme icon name.
QAction* addEntry(QMenu* menu, const char* source, QKeySequence::StandardKey key,
                  const QString& name, bool enabled) {
    QString text = QCoreApplication::translate("QWidgetTextControl", source);
    if (key != QKeySequence::UnknownKey)
        text += shortcutText(key);
    QAction* action = menu->addAction(text);
    action->setEnabled(enabled);
    action->setObjectName(name);
    if (QIcon::hasThemeIcon(name))
        action->setIcon(QIcon::fromTheme(name));
    return action;
}

} // namespace

// The caller must see to the menu's deletion; otherwise it lives as long as the view, its parent.
// Entries are enabled by the state at this moment and do not follow later changes. A read-only
// view gets just Copy and Select All.
QMenu* TextView::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    QAction* action = nullptr;
    if (!m_readOnly) {
        action = addEntry(menu, "&Undo", QKeySequence::Undo, QStringLiteral("edit-undo"),
                          m_document->canUndo());
        connect(action, &QAction::triggered, this, &TextView::undo);
        action = addEntry(menu, "&Redo", QKeySequence::Redo, QStringLiteral("edit-redo"),
                          m_document->canRedo());
        connect(action, &QAction::triggered, this, &TextView::redo);
        menu->addSeparator();
        action =
            addEntry(menu, "Cu&t", QKeySequence::Cut, QStringLiteral("edit-cut"), hasSelection());
        connect(action, &QAction::triggered, this, &TextView::cut);
    }
    action =
        addEntry(menu, "&Copy", QKeySequence::Copy, QStringLiteral("edit-copy"), hasSelection());
    connect(action, &QAction::triggered, this, &TextView::copy);
    if (!m_readOnly) {
        const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
        // The null test must come first, as canInsertFromMimeData uses its argument unchecked.
        action = addEntry(menu, "&Paste", QKeySequence::Paste, QStringLiteral("edit-paste"),
                          clipboard && canInsertFromMimeData(clipboard));
        connect(action, &QAction::triggered, this, &TextView::paste);
        action = addEntry(menu, "Delete", QKeySequence::UnknownKey, QStringLiteral("edit-delete"),
                          hasSelection());
        connect(action, &QAction::triggered, this, &TextView::deleteSelected);
    }
    menu->addSeparator();
    action = addEntry(menu, "Select All", QKeySequence::SelectAll, QStringLiteral("select-all"),
                      m_length > 0);
    connect(action, &QAction::triggered, this, &TextView::selectAll);
    return menu;
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup() returns while the menu is still open, so the menu deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Also called by startDrag once text has moved elsewhere. It does not look at m_readOnly: the menu
// offers Delete only when the view is editable, and a read-only view offers drags as copies only.
void TextView::deleteSelected() {
    if (hasSelection())
        replaceSelection({}, TextDocument::EditKind::Other);
}

} // namespace papyrant
