#include "aboutdialog.h"

#include "abouttexts.h"
#include "systeminfo.h"

#include "core/programicon.h"
#include "core/programstate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <qdrawutil.h>

#include <algorithm>

using namespace papyrant;

namespace {

// The dialog's own font: the classic dialog face where the system has it, else a close match.
QFont dialogFont(int pixels, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The fact lines: fixed pitch, so that the values after the 16-character prefixes line up.
QFont factFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(11);
    font.setItalic(true);
    return font;
}

// A frame with a lowered outer and a raised inner bevel, in the colours of the active style.
class BevelPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect outer = rect();
        qDrawShadePanel(&p, outer, palette(), true, 1);
        qDrawShadePanel(&p, outer.adjusted(1, 1, -1, -1), palette(), false, 1);
    }
};

// A label that reports a left click released over it, like a button.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onClick)
            onClick();
        QLabel::mouseReleaseEvent(event);
    }
};

// Fixed size, plain text, cut at the edges: never grown, wrapped or shortened with dots.
template <typename Label = QLabel>
Label* label(QWidget* parent, const char* name, QRect bounds, const QFont& font,
             Qt::Alignment alignment) {
    auto* l = new Label(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(false);
    l->setFont(font);
    l->setAlignment(alignment | Qt::AlignVCenter);
    l->setGeometry(bounds);
    l->setFixedSize(bounds.size());
    return l;
}

} // namespace

TFRM_about::TFRM_about(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_information(std::make_shared<HostSystemInformation>()),
      m_openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("FRM_about"));
    setWindowTitle(abouttexts::Caption);
    setFont(dialogFont(11));
    setFixedSize(497, 295);
    createControls();
}

TFRM_about::~TFRM_about() = default;

void TFRM_about::createControls() {
    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 7, 475, 234);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 65, 57);
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setPixmap(programIcon().pixmap(QSize(57, 57), devicePixelRatioF()));

    const QFont heading = dialogFont(13, true);
    const QFont form = font();
    ProductName = label(Panel1, "ProductName", {88, 16, 377, 13}, heading, Qt::AlignHCenter);
    ProductName->setText(abouttexts::ProductName);
    LBL_Version = label(Panel1, "LBL_Version", {88, 40, 377, 13}, form, Qt::AlignHCenter);
    Copyright = label(Panel1, "Copyright", {88, 72, 377, 13}, form, Qt::AlignHCenter);
    Copyright->setText(copyrightLine());

    const QFont facts = factFont();
    LBL_Compiname = label(Panel1, "LBL_Compiname", {8, 121, 457, 15}, facts, Qt::AlignLeft);
    LBL_Hersteller = label(Panel1, "LBL_Hersteller", {8, 142, 457, 15}, facts, Qt::AlignLeft);
    LBL_Benutzer = label(Panel1, "LBL_Benutzer", {8, 163, 457, 15}, facts, Qt::AlignLeft);
    LBL_Prozessor = label(Panel1, "LBL_Prozessor", {8, 182, 457, 15}, facts, Qt::AlignLeft);
    LBL_Betriebssystem =
        label(Panel1, "LBL_Betriebssystem", {8, 201, 457, 15}, facts, Qt::AlignLeft);
    LBL_Compiname->setText(abouttexts::ComputerNamePrefix);
    LBL_Hersteller->setText(abouttexts::CompanyPrefix);
    LBL_Benutzer->setText(abouttexts::UserPrefix);
    LBL_Prozessor->setText(abouttexts::ProcessorPrefix);
    LBL_Betriebssystem->setText(abouttexts::SystemPrefix);

    // The address is shown whole on one line: the label is widened from 161 pixels as far as the
    // OK button where the address needs it, and never wraps (a wrapped address would break at
    // its slashes into two half-visible lines).
    const QFont linkFont = dialogFont(13, true);
    const int linkWidth =
        std::clamp(QFontMetrics(linkFont).horizontalAdvance(webAddress()) + 4, 161, 392);
    auto* comments =
        label<ClickLabel>(this, "Comments", {8, 257, linkWidth, 16}, linkFont, Qt::AlignHCenter);
    comments->setCursor(Qt::PointingHandCursor);
    comments->setText(webAddress());
    comments->onClick = [this] { CommentsClick(Comments); };
    Comments = comments;

    OKButton = new QPushButton(abouttexts::Ok, this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(408, 254, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    OKButton->setFocus();
}

void TFRM_about::FormCreate(QObject*) {
    LBL_Version->setText(versionstext);
    const SystemInformation& info = *m_information;
    LBL_Hersteller->setText(abouttexts::CompanyPrefix + info.registeredCompany());
    LBL_Compiname->setText(abouttexts::ComputerNamePrefix + info.localComputerName());
    LBL_Benutzer->setText(abouttexts::UserPrefix + info.localUserName());
    LBL_Prozessor->setText(abouttexts::ProcessorPrefix + info.processorName());
    LBL_Betriebssystem->setText(abouttexts::SystemPrefix + info.productName());
}

void TFRM_about::CommentsClick(QObject*) {
    m_openUrl(QUrl(webAddress()));
}

void TFRM_about::setInformation(std::shared_ptr<const SystemInformation> information) {
    m_information = std::move(information);
}

void TFRM_about::setUrlOpener(UrlOpener opener) {
    m_openUrl = std::move(opener);
}

void TFRM_about::setMainWindow(QWidget* window) {
    m_mainWindow = window;
}

QString TFRM_about::copyrightLine() {
    return QStringLiteral(PAPYRANT_COPYRIGHT);
}

QString TFRM_about::webAddress() {
    return QStringLiteral(PAPYRANT_WEB_ADDRESS);
}

void TFRM_about::setVisible(bool visible) {
    if (visible && !m_placed) {
        placeOverMainWindow();
        m_placed = true;
    }
    QDialog::setVisible(visible);
    if (visible)
        OKButton->setFocus();
}

// Centred over the main window, kept inside the work area of that window's screen. Only the
// first showing is placed; later ones open where the dialog stood when it was closed (an
// explicit move also keeps QDialog from centring it again).
void TFRM_about::placeOverMainWindow() {
    QWidget* main = m_mainWindow ? m_mainWindow.data() : QApplication::activeWindow();
    if (main == this)
        main = nullptr;
    QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect mainFrame = main ? main->frameGeometry() : screen->availableGeometry();
    // Our frame is not known before the first showing; the main window's is the best guess.
    QMargins frame;
    if (main) {
        const QRect inner = main->geometry();
        frame = QMargins(inner.left() - mainFrame.left(), inner.top() - mainFrame.top(),
                         mainFrame.right() - inner.right(), mainFrame.bottom() - inner.bottom());
    }
    const QSize outer = size().grownBy(frame);
    QPoint topLeft = mainFrame.center() - QPoint(outer.width() / 2, outer.height() / 2);
    const QRect area = screen->availableGeometry();
    // Inside the work area; where it is too small, the left and top edges win.
    topLeft.setX(std::min(topLeft.x(), area.right() + 1 - outer.width()));
    topLeft.setY(std::min(topLeft.y(), area.bottom() + 1 - outer.height()));
    topLeft.setX(std::max(topLeft.x(), area.left()));
    topLeft.setY(std::max(topLeft.y(), area.top()));
    move(topLeft);
}

void TFRM_about::keyPressEvent(QKeyEvent* event) {
    // No cancel button: Escape leaves the dialog open. Enter goes on to the default button.
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
