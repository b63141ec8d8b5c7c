// Draws the main window in each colour style and puts the pictures together as one contact
// sheet. Not a test: run by hand (see README.md) to renew docs/styles.png.
//
//   QT_QPA_PLATFORM=offscreen build/tests/styles/papyrant_styleshots docs/styles.png [folder]
//
// With a folder, each window picture is also kept there at full size, with a message box and a
// file dialog in the same style.

#include "app/application.h"
#include "app/startup.h"
#include "core/programstate.h"
#include "editor/mainwindow.h"
#include "editor/textarea.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolTip>

#include <cstdio>
#include <cstring>

namespace {

// The CR LF breaks, umlauts, sharp s and dash show how each style draws real text. main() selects
// "Müllers Garten" in it, so that phrase must stay.
const QString SampleText =
    QStringLiteral("Liebe Anna,\r\n"
                   "\r\n"
                   "die Äpfel aus Müllers Garten sind reif – übermorgen holen wir sie.\r\n"
                   "Größe, Süße und Geschmack: alles stimmt. Bring bitte Körbe mit!\r\n"
                   "\r\n"
                   "Viele Grüße\r\n"
                   "Jörg");

// Scales the picture to the given width, keeping its proportions, and sets it under a strip with
// the label. A picture of 640 x 400 at width 480 becomes 480 x 300, and the tile 480 x 328.
QImage tile(const QImage& shot, const QString& label, int width) {
    const QImage scaled = shot.scaledToWidth(width, Qt::SmoothTransformation);
    const int labelHeight = 28;
    QImage out(width, scaled.height() + labelHeight, QImage::Format_RGB32);
    out.fill(QColor(0xfa, 0xfa, 0xfa));
    QPainter p(&out);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawText(QRect(0, 0, width, labelHeight), Qt::AlignCenter, label);
    p.drawImage(0, labelHeight, scaled);
    p.setPen(QColor(0xb0, 0xb0, 0xb0));
    // An outline drawn with a one-pixel pen covers one pixel more than the width and height given.
    // Without the - 1 its right and bottom sides would fall outside the image.
    p.drawRect(0, labelHeight, width - 1, scaled.height() - 1);
    return out;
}

} // namespace

// Starts the program's own windows on a prepared settings file, steps through the style box
// collecting one tile per entry, and lays the tiles out in a grid. The exit code is 1 if the
// settings file cannot be opened or the sheet cannot be saved.
int main(int argc, char** argv) {
    papyrant::Startup::setSystemLocale();
    papyrant::Application app(argc, argv);
    papyrant::Startup::loadTranslations(app);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString output =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("styles.png");
    // Both paths are made absolute while the working folder is still the caller's. After
    // setCurrent() below, a relative path would lead into the temporary folder and vanish with it.
    const QString outputPath = QDir::current().absoluteFilePath(output);
    if (argc > 2) // a folder for the single pictures at full size
        argv[2] = strdup(QDir::current()
                             .absoluteFilePath(QString::fromLocal8Bit(argv[2]))
                             .toLocal8Bit()
                             .constData());

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile ini(dir.filePath(QStringLiteral("Papyrant.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    // Color 10 is the entry "Windows", the native look, so the loop below makes the style changes
    // itself.
    ini.write("[tester]\nLeft  :=0\nTop   :=0\nHeight:=400\nWidth :=640\nColor :=10\n");
    ini.close();
    // The same name as the section header just written; both have to agree for these settings to
    // be found.
    qputenv("USERNAME", "tester");

    papyrant::resetProgramState();
    papyrant::Startup::createWindows();
    papyrant::Startup::showMainWindow();
    TFRM_main* w = FRM_main;
    (void)QTest::qWaitForWindowExposed(w);
    w->resize(640, 400);
    w->EDI_text->setText(SampleText);
    const QString garden = QStringLiteral("Müllers Garten");
    // The position is looked up in the text as the area stores it, not in SampleText, so it is
    // right for select() even if the area keeps line breaks differently.
    const qsizetype gardenAt =
        w->EDI_text->storedText(0, w->EDI_text->storedLength()).indexOf(garden);
    w->EDI_text->select(gardenAt, gardenAt + garden.size());

    QList<QImage> tiles;
    const int tileWidth = 480;
    for (int i = 0; i < w->CBX_Styles->count(); ++i) {
        // Chosen through the box, as a person would.
        w->CBX_Styles->setCurrentIndex(i);
        // Runs the event loop so that the work a switch leaves behind, such as repainting, is done
        // before the picture is taken.
        QTest::qWait(50);
        // Earlier rounds opened menus and dialogs. The window is made active again so that it is
        // drawn in its active colours, with the focus in the text.
        QApplication::setActiveWindow(w);
        w->EDI_text->setFocus();
        QTest::qWait(50);
        const QString name = w->CBX_Styles->itemText(i);
        QImage shot = w->grab().toImage();
        // The edit menu (with a disabled entry) and the style box's tooltip drawn over the window.
        QPainter over(&shot);
        // grab() draws one widget and its children, not the screen, so a popup in a window of its
        // own is missing from it. The menu is therefore grabbed separately and drawn at the place
        // below its title, in the main window's coordinates.
        const QRect item = w->MNU_Main->actionGeometry(w->Bearbeiten1->menuAction());
        const QPoint below = w->MNU_Main->mapTo(w, item.bottomLeft());
        w->Bearbeiten1->popup(w->mapToGlobal(below));
        QTest::qWait(50);
        over.drawImage(below, w->Bearbeiten1->grab().toImage());
        w->Bearbeiten1->hide();
        const QPoint tipAt = w->CBX_Styles->mapTo(w, QPoint(40, w->CBX_Styles->height() + 4));
        QToolTip::showText(w->mapToGlobal(tipAt), w->CBX_Styles->toolTip(), w->CBX_Styles);
        QTest::qWait(50);
        // Qt shows a tooltip in a top-level widget of a private class, so it is looked for by
        // class name among the visible top-level widgets.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                over.drawImage(tipAt, top->grab().toImage());
        QToolTip::hideText();
        // Ends the painting before shot is saved and scaled.
        over.end();
        if (argc > 2) {
            const QDir folder(QString::fromLocal8Bit(argv[2]));
            shot.save(folder.absoluteFilePath(name + QStringLiteral(".png")));
            // The edit menu on the text area's colour, its first entry under the mouse, to judge
            // its edge; then the tool bar enlarged with Kopieren, Ausschneiden and Einfügen
            // disabled (no selection, an empty clipboard).
            w->Bearbeiten1->popup(w->mapToGlobal(below));
            w->Bearbeiten1->setActiveAction(w->Bearbeiten1->actions().value(0));
            QTest::qWait(50);
            const QImage menu = w->Bearbeiten1->grab().toImage();
            // Leaves 20 pixels of the text area's colour on each side of the menu.
            QImage onText(menu.size() + QSize(40, 40), QImage::Format_RGB32);
            onText.fill(w->EDI_text->palette().color(QPalette::Base));
            QPainter(&onText).drawImage(20, 20, menu);
            w->Bearbeiten1->hide();
            // Fast scaling repeats pixels instead of blending them, so a one-pixel edge stays a
            // sharp two-pixel line.
            onText.scaled(onText.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(folder.absoluteFilePath(name + QStringLiteral(" Menü.png")));
            w->EDI_text->select(0, 0);
            QTest::qWait(20);
            const QImage bar = w->TBR_main->grab().toImage();
            bar.scaled(bar.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(folder.absoluteFilePath(name + QStringLiteral(" Werkzeugleiste.png")));
            // Puts the selection back, or the next style's picture would show none.
            w->EDI_text->select(gardenAt, gardenAt + garden.size());
            // The style box's list, open.
            w->CBX_Styles->showPopup();
            QTest::qWait(50);
            // The view's window is the popup around the list; the view alone would leave out the
            // popup's frame.
            w->CBX_Styles->view()->window()->grab().save(
                folder.absoluteFilePath(name + QStringLiteral(" Liste.png")));
            w->CBX_Styles->hidePopup();
            // A message box and a file dialog as well, to check them by eye.
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Fehler"),
                            QStringLiteral("Stil 'Marmor' nicht gefunden"), QMessageBox::NoButton,
                            w);
            box.addButton(QStringLiteral("&Schließen"), QMessageBox::RejectRole);
            box.show();
            QTest::qWait(50);
            box.grab().save(folder.absoluteFilePath(name + QStringLiteral(" Meldung.png")));
            box.hide();
            QFileDialog files(w, QStringLiteral("Textdatei öffnen"), QDir::tempPath());
            // The platform's own file dialog is not drawn by Qt, so it would neither take the
            // style nor show up in grab().
            files.setOption(QFileDialog::DontUseNativeDialog);
            files.show();
            QTest::qWait(100);
            files.grab().save(folder.absoluteFilePath(name + QStringLiteral(" Dateidialog.png")));
            files.hide();
        }
        tiles << tile(shot, name, tileWidth);
        std::printf("%s\n", qPrintable(name));
    }

    const int columns = 4, gap = 16;
    // Rounds up so that a last row that is not full still counts: 13 tiles give (13 + 3) / 4 = 4
    // rows.
    const int rows = int((tiles.size() + columns - 1) / columns);
    int tileHeight = 0;
    for (const QImage& t : tiles)
        tileHeight = std::max(tileHeight, t.height());
    // One gap lies in front of each tile and one more behind the last: 16 + 4 * (480 + 16) = 2000
    // pixels wide. Rows take the height of the tallest tile.
    QImage sheet(gap + columns * (tileWidth + gap), gap + rows * (tileHeight + gap),
                 QImage::Format_RGB32);
    sheet.fill(QColor(0xfa, 0xfa, 0xfa));
    QPainter p(&sheet);
    // Fills row by row. Tile 5 has column 1 and row 1, so it starts at x = 16 + 496 = 512.
    for (int i = 0; i < tiles.size(); ++i)
        p.drawImage(gap + (i % columns) * (tileWidth + gap),
                    gap + (i / columns) * (tileHeight + gap), tiles[i]);
    p.end();
    papyrant::Startup::destroyWindows();
    return sheet.save(outputPath) ? 0 : 1;
}
