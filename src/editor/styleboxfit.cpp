#include "styleboxfit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace papyrant {

namespace {

// QLineEdit keeps this much room on either side of its text, inside its contents and margins.
constexpr int LineEditTextMargin = 2;

int textRoom(const QLineEdit* edit) {
    const QMargins margins = edit->textMargins();
    return edit->contentsRect().width() - margins.left() - margins.right() -
           2 * LineEditTextMargin - 1; // the cursor after the last character
}

} // namespace

StyleBoxFit::StyleBoxFit(QComboBox* box) : QObject(box), m_box(box) {
    QAbstractItemModel* model = box->model();
    for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, changed, this, &StyleBoxFit::fitList);
    connect(model, &QAbstractItemModel::modelReset, this, &StyleBoxFit::fitList);
    connect(model, &QAbstractItemModel::dataChanged, this, &StyleBoxFit::fitList);
    connect(box, &QComboBox::editTextChanged, this, &StyleBoxFit::fitText);
    box->installEventFilter(this);
    box->view()->installEventFilter(this);
    if (box->lineEdit())
        box->lineEdit()->installEventFilter(this);
    fitList();
    fitText();
}

bool StyleBoxFit::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
        // The item margins come from the style; the delegate follows a change of style only
        // after this event, so the sizes are taken once it has been handled.
        QTimer::singleShot(0, this, [this] {
            fitList();
            fitText();
        });
        break;
    case QEvent::Resize:
        if (watched == m_box->lineEdit())
            fitText();
        break;
    default:
        break;
    }
    return false;
}

void StyleBoxFit::fitList() {
    QAbstractItemView* list = m_box->view();
    int width = std::max(list->sizeHintForColumn(0), 0) + 2 * list->frameWidth();
    if (m_box->count() > m_box->maxVisibleItems())
        width += list->verticalScrollBar()->sizeHint().width();
    list->setMinimumWidth(width);
}

void StyleBoxFit::fitText() {
    QLineEdit* edit = m_box->lineEdit();
    if (!edit)
        return;
    const QString text = edit->text();
    QFont font = m_box->font();
    const int room = textRoom(edit);
    if (m_box->findText(text, Qt::MatchExactly) >= 0 &&
        QFontMetrics(font).horizontalAdvance(text) > room) {
        // Glyphs do not scale in exact proportion: narrower step by step until it fits.
        for (int stretch = 99; stretch >= MinimumStretch; --stretch) {
            font.setStretch(stretch);
            if (QFontMetrics(font).horizontalAdvance(text) <= room)
                break;
        }
    }
    if (edit->font() != font)
        edit->setFont(font);
}

} // namespace papyrant
