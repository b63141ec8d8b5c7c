// The document commands New, Open, Save and Save As, through their real dialogs on real files.
#include "editor/apptest.h"
#include "testfiles.h"
#include "text/safefile.h"

#include <cerrno>

#include "app/errorreport.h"
#include "editor/filedialogs.h"
#include "editor/textarea.h"
#include "editor/textlines.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>

using apptest::Started;
using papyrant::TextEncoding;

Q_DECLARE_METATYPE(papyrant::TextEncoding)

using testfiles::readAll;
using testfiles::writeAll;

namespace {

const QString Cancel = QStringLiteral("<cancel>");

// Answers the modal dialogs that a command opens, in order, as a person would: in a file
// dialog it types the next name and confirms (or cancels), an error box it confirms. Keeps what
// each dialog showed.
class Answers : public QObject {
public:
    struct FileDialogSeen {
        QString title;
        QString proposed; // the name in the name field on opening
        QString folder;
        QString filter; // the chosen filter's name as shown
        QStringList filters;
        QString acceptText;
    };

    explicit Answers(QStringList names, int filterToChoose = -1)
        : m_names(std::move(names)), m_filterToChoose(filterToChoose) {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    QList<FileDialogSeen> fileDialogs;
    QStringList messages;

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal->property("answered").toBool()) {
            if (++m_stuck == 100) {
                auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                qWarning() << "dialog stays open" << modal << (edit ? edit->text() : QString())
                           << QApplication::activePopupWidget();
                modal->close(); // fail the test instead of hanging it
            }
            return;
        }
        m_stuck = 0;
        if (!modal || !modal->isVisible())
            return;
        modal->setProperty("answered", true);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            QTest::mouseClick(box->buttons().value(0), Qt::LeftButton);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            answer(dialog);
        } else {
            modal->close();
        }
    }

    void answer(QFileDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        FileDialogSeen seen;
        seen.title = dialog->windowTitle();
        seen.proposed = edit ? edit->text() : QString();
        seen.folder = dialog->directory().absolutePath();
        if (types) {
            seen.filter = types->currentText();
            for (int i = 0; i < types->count(); ++i)
                seen.filters << types->itemText(i);
        }
        QPushButton* accept = nullptr;
        QPushButton* reject = nullptr;
        for (QAbstractButton* b : buttons->buttons()) {
            const auto role = buttons->buttonRole(b);
            if (role == QDialogButtonBox::AcceptRole)
                accept = qobject_cast<QPushButton*>(b);
            else if (role == QDialogButtonBox::RejectRole)
                reject = qobject_cast<QPushButton*>(b);
        }
        seen.acceptText = accept ? accept->text() : QString();
        fileDialogs << seen;

        const QString name = m_names.isEmpty() ? Cancel : m_names.takeFirst();
        if (name == Cancel) {
            QTest::mouseClick(reject, Qt::LeftButton);
            return;
        }
        if (m_filterToChoose >= 0 && types)
            types->setCurrentIndex(m_filterToChoose);
        // The completion list would take the keys meant for the name field.
        edit->setCompleter(nullptr);
        // Only a name field without focus is overwritten by the list's selection.
        QApplication::setActiveWindow(dialog);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, name);
        if (edit->text() != name)
            qWarning() << "typed" << name << "shows" << edit->text() << edit->hasFocus();
        QTest::mouseClick(accept, Qt::LeftButton);
    }

    QStringList m_names;
    int m_filterToChoose;
    int m_stuck = 0;
    QTimer m_timer;
};

// Types text of any script into a widget, key by key.
void type(QWidget* widget, const QString& text) {
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The commands run as a click on their tool buttons, so that an error reaches the error box.
void click(QToolButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

QString saveAsTitle() {
    return QCoreApplication::translate("QFileDialog", "Save As");
}

} // namespace

class TestDocuments : public QObject {
    Q_OBJECT
private slots:
    void startAndNew();
    void saveUntitledAsksForName();
    void saveAfterOpenKeepsEncoding_data();
    void saveAfterOpenKeepsEncoding();
    void newKeepsEncoding();
    void missingFileChangesNothing();
    void refusedFileKeepsTextButTakesEncoding();
    void cancelledDialogsChangeNothing();
    void openDialogRemembersNameAndFilter();
    void saveAsProposesDocument();
    void saveFailures();
    void rawTextSurvives();
    void sameTextLeavesAreaUntouched();
    void capacity();
};

void TestDocuments::startAndNew() {
    Started app;
    TFRM_main* w = app.window();
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->STB_Panel0->text(), QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->Lines->Encoding, TextEncoding::None);
    QCOMPARE(w->DLG_open->FileName, QString());
    QCOMPARE(w->DLG_open->FilterIndex, 1);

    const QString path = app.path("a.txt");
    writeAll(path, "Inhalt");
    Answers answers({path});
    click(w->BTN_open);
    QCOMPARE(w->EDI_text->text(), QStringLiteral("Inhalt"));
    QCOMPARE(w->dateiname, path);
    QCOMPARE(w->STB_Panel0->text(), path);
    QCOMPARE(answers.fileDialogs.value(0).title, QStringLiteral("Textdatei öffnen"));
    QCOMPARE(answers.fileDialogs.value(0).filters,
             (QStringList{"Textdateien", "INI Dateien", "alle Dateien"}));
    QCOMPARE(answers.fileDialogs.value(0).filter, QStringLiteral("Textdateien"));

    click(w->BTN_new);
    QCOMPARE(w->EDI_text->text(), QString());
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->STB_Panel0->text(), QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->Lines->Encoding, TextEncoding::Ansi);
    QCOMPARE(readAll(path), QByteArray("Inhalt"));
}

void TestDocuments::saveUntitledAsksForName() {
    Started app;
    TFRM_main* w = app.window();
    type(w->EDI_text, QStringLiteral("Grüße"));

    // Cancelled: still untitled, nothing written.
    {
        Answers answers({Cancel});
        click(w->BTN_save);
        QCOMPARE(answers.fileDialogs.size(), 1);
        QCOMPARE(answers.fileDialogs[0].proposed, QStringLiteral("unbenannt.txt"));
        QCOMPARE(answers.fileDialogs[0].title, saveAsTitle());
        QCOMPARE(answers.fileDialogs[0].filters, QStringList{"Textdateien"});
        QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
        QCOMPARE(QDir(app.folder()).entryList(QDir::Files), QStringList{});
    }

    // A name without extension gets .txt; an existing file is replaced without a question.
    const QString path = app.path("brief.txt");
    writeAll(path, "alter Inhalt, der viel länger ist");
    Answers answers({app.path("brief")});
    click(w->BTN_save);
    QCOMPARE(answers.fileDialogs.size(), 1);
    QVERIFY(answers.messages.isEmpty());
    QCOMPARE(readAll(path), QByteArray("Gr\xFC\xDF"
                                       "e")); // ANSI before any read, no mark
    QCOMPARE(w->dateiname, path);
    QCOMPARE(w->STB_Panel0->text(), path);

    // Named now: Save writes without a dialog.
    type(w->EDI_text, QStringLiteral("!"));
    Answers none({});
    click(w->BTN_save);
    QVERIFY(none.fileDialogs.isEmpty());
    QCOMPARE(readAll(path), QByteArray("Gr\xFC\xDF"
                                       "e!"));
}

void TestDocuments::saveAfterOpenKeepsEncoding_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QByteArray>("saved"); // after typing "ß€" at the end
    QTest::newRow("ANSI") << QByteArray("a\nb") << TextEncoding::Ansi
                          << QByteArray("a\r\nb\xDF\x80");
    QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF"
                                         "a\rb")
                           << TextEncoding::Utf8
                           << QByteArray("\xEF\xBB\xBF"
                                         "a\r\nb\xC3\x9F\xE2\x82\xAC");
    QTest::newRow("UTF-16 LE") << QByteArray::fromHex("FFFE 6100 0A00 6200")
                               << TextEncoding::Utf16LE
                               << QByteArray::fromHex("FFFE 6100 0D00 0A00 6200 DF00 AC20");
    QTest::newRow("UTF-16 BE") << QByteArray::fromHex("FEFF 0061 000D 000A 0062")
                               << TextEncoding::Utf16BE
                               << QByteArray::fromHex("FEFF 0061 000D 000A 0062 00DF 20AC");
}

void TestDocuments::saveAfterOpenKeepsEncoding() {
    QFETCH(QByteArray, file);
    QFETCH(TextEncoding, encoding);
    QFETCH(QByteArray, saved);
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("datei.txt");
    const QString other = app.path("anders.txt");
    writeAll(path, file);
    writeAll(other, "unberührt");
    {
        Answers answers({other}); // Save As to one file ...
        click(w->BTN_save_as);
    }
    writeAll(other, "unberührt");
    {
        Answers answers({path}); // ... then Open another
        click(w->BTN_open);
        QVERIFY(answers.messages.isEmpty());
    }
    QCOMPARE(w->Lines->Encoding, encoding);
    QCOMPARE(w->dateiname, path);
    w->EDI_text->setFocus();
    QTest::keyClick(w->EDI_text, Qt::Key_End, Qt::ControlModifier);
    type(w->EDI_text, QStringLiteral("ß€"));
    Answers none({});
    click(w->BTN_save);
    QVERIFY(none.fileDialogs.isEmpty());
    QCOMPARE(readAll(path).toHex(' '), saved.toHex(' '));
    QCOMPARE(readAll(other), QByteArray("unberührt"));
    QCOMPARE(w->Lines->Encoding, encoding);
}

void TestDocuments::newKeepsEncoding() {
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("le.txt");
    writeAll(path, QByteArray::fromHex("FFFE 4100"));
    {
        Answers answers({path});
        click(w->BTN_open);
    }
    click(w->BTN_new);
    type(w->EDI_text, QStringLiteral("neu"));
    Answers answers({app.path("neu.txt")});
    click(w->BTN_save_as);
    QCOMPARE(readAll(app.path("neu.txt")).toHex(' '), QByteArray("ff fe 6e 00 65 00 75 00"));
    QCOMPARE(w->dateiname, app.path("neu.txt"));
}

void TestDocuments::missingFileChangesNothing() {
    Started app;
    TFRM_main* w = app.window();
    w->EDI_text->setText(QStringLiteral("bleibt"));
    const QString missing = app.path("fehlt.txt");
    Answers answers({missing});
    click(w->BTN_open);
    QCOMPARE(answers.messages,
             QStringList{papyrant::ErrorReport::displayText(
                 QStringLiteral("Datei %1 kann nicht geöffnet werden. %2")
                     .arg(missing, papyrant::systemErrorText(ENOENT)))});
    QCOMPARE(w->EDI_text->text(), QStringLiteral("bleibt"));
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->STB_Panel0->text(), QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->Lines->Encoding, TextEncoding::None);
    QVERIFY(w->EDI_text->updatesEnabled());
    // The confirmed name is remembered although the read failed.
    QCOMPARE(w->DLG_open->FileName, missing);
}

void TestDocuments::refusedFileKeepsTextButTakesEncoding() {
    Started app;
    TFRM_main* w = app.window();
    w->EDI_text->setText(QStringLiteral("bleibt"));
    const QString bad = app.path("kaputt.txt");
    writeAll(bad, "\xEF\xBB\xBF"
                  "ok \xC3");
    {
        Answers answers({bad});
        click(w->BTN_open);
        QCOMPARE(
            answers.messages,
            QStringList{QStringLiteral(
                "Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden.")});
    }
    QCOMPARE(w->EDI_text->text(), QStringLiteral("bleibt"));
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->Lines->Encoding, TextEncoding::Utf8);
    QVERIFY(w->EDI_text->updatesEnabled());
    Answers answers({app.path("gut.txt")});
    click(w->BTN_save);
    QCOMPARE(readAll(app.path("gut.txt")), QByteArray("\xEF\xBB\xBF"
                                                      "bleibt"));
}

void TestDocuments::cancelledDialogsChangeNothing() {
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("a.txt");
    writeAll(path, "eins");
    {
        Answers answers({path});
        click(w->BTN_open);
    }
    type(w->EDI_text, QStringLiteral("zwei "));
    const QString text = w->EDI_text->text();
    Answers answers({Cancel, Cancel});
    click(w->BTN_open);
    click(w->BTN_save_as);
    QCOMPARE(answers.fileDialogs.size(), 2);
    QVERIFY(answers.messages.isEmpty());
    QCOMPARE(w->EDI_text->text(), text);
    QCOMPARE(w->dateiname, path);
    QCOMPARE(w->STB_Panel0->text(), path);
    QCOMPARE(w->DLG_open->FileName, path);
    QCOMPARE(w->DLG_open->FilterIndex, 1);
    QCOMPARE(w->DLG_save->FileName, path);
    QCOMPARE(readAll(path), QByteArray("eins"));
}

void TestDocuments::openDialogRemembersNameAndFilter() {
    Started app;
    TFRM_main* w = app.window();
    QVERIFY(QDir(app.folder()).mkdir("sub"));
    const QString ini = app.path("sub/werte.ini");
    writeAll(ini, "[a]\nb=1\n");
    {
        Answers answers({ini}, 1); // "INI Dateien"
        click(w->BTN_open);
        QCOMPARE(answers.fileDialogs.value(0).proposed, QString());
    }
    QCOMPARE(w->EDI_text->text(), QStringLiteral("[a]\r\nb=1\r\n"));
    QCOMPARE(w->DLG_open->FilterIndex, 2);
    QCOMPARE(w->DLG_open->FileName, ini);

    Answers answers({Cancel});
    click(w->BTN_open);
    QCOMPARE(answers.fileDialogs.size(), 1);
    QCOMPARE(answers.fileDialogs[0].proposed, QStringLiteral("werte.ini"));
    QCOMPARE(answers.fileDialogs[0].folder, app.path("sub"));
    QCOMPARE(answers.fileDialogs[0].filter, QStringLiteral("INI Dateien"));
    QCOMPARE(w->DLG_open->FilterIndex, 2);
}

void TestDocuments::saveAsProposesDocument() {
    Started app;
    TFRM_main* w = app.window();
    QVERIFY(QDir(app.folder()).mkdir("sub"));
    const QString path = app.path("sub/doc.txt");
    writeAll(path, "x");
    {
        Answers answers({path});
        click(w->BTN_open);
    }
    // The typed name is in a folder that does not exist yet: Save As onto the opened file.
    Answers answers({Cancel, path});
    click(w->BTN_save_as);
    QCOMPARE(w->DLG_save->InitialDir, app.path("sub") + u'/');
    QCOMPARE(answers.fileDialogs.value(0).proposed, QStringLiteral("doc.txt"));
    QCOMPARE(answers.fileDialogs.value(0).folder, app.path("sub"));
    type(w->EDI_text, QStringLiteral("y"));
    click(w->BTN_save_as);
    QCOMPARE(answers.fileDialogs.value(1).proposed, QStringLiteral("doc.txt"));
    QCOMPARE(readAll(path), QByteArray("yx"));
}

void TestDocuments::saveFailures() {
    Started app;
    TFRM_main* w = app.window();
    w->EDI_text->setText(QStringLiteral("text"));
    const QString inMissingFolder = app.path("fehlt/a.txt");
    {
        Answers answers({inMissingFolder});
        click(w->BTN_save);
        QCOMPARE(
            answers.messages,
            QStringList{papyrant::ErrorReport::displayText(
                QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                    .arg(inMissingFolder, papyrant::systemErrorText(ENOENT)))});
    }
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->STB_Panel0->text(), QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->EDI_text->text(), QStringLiteral("text"));
    QVERIFY(!QFileInfo::exists(app.path("fehlt")));

    // A file in the folder's place fails even for root; the next Save asks again.
    writeAll(app.path("datei"), "kein Ordner");
    const QString underFile = app.path("datei/a.txt");
    Answers answers({underFile, Cancel});
    click(w->BTN_save);
    QCOMPARE(answers.messages,
             QStringList{papyrant::ErrorReport::displayText(
                 QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                     .arg(underFile, papyrant::systemErrorText(ENOTDIR)))});
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    click(w->BTN_save);
    QCOMPARE(answers.fileDialogs.size(), 2);
}

// A non-breaking space, a line separator and NUL characters are kept and written back.
void TestDocuments::rawTextSurvives() {
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("roh.txt");
    const QByteArray bytes("\xEF\xBB\xBF"
                           "a\xC2\xA0"
                           "b\xE2\x80\xA8"
                           "c\0d\r\ne",
                           16);
    writeAll(path, bytes);
    Answers answers({path});
    click(w->BTN_open);
    const QString expected =
        QStringLiteral("a\u00A0b\u2028c") + QChar(0) + QStringLiteral("d\r\ne");
    QCOMPARE(w->EDI_text->text(), expected);
    QCOMPARE(w->EDI_text->textLength(), expected.size());
    writeAll(path, "ersetzt");
    click(w->BTN_save);
    QCOMPARE(readAll(path).toHex(' '), bytes.toHex(' '));
}

void TestDocuments::sameTextLeavesAreaUntouched() {
    Started app;
    TFRM_main* w = app.window();
    const QString path = app.path("a.txt");
    writeAll(path, "eins\nzwei\n");
    QList<bool> updatesWhileChanging;
    connect(w->EDI_text->document(), &QTextDocument::contentsChange, this,
            [&] { updatesWhileChanging << w->EDI_text->updatesEnabled(); });
    {
        Answers answers({path});
        click(w->BTN_open);
    }
    QVERIFY(!updatesWhileChanging.isEmpty());
    QVERIFY(!updatesWhileChanging.contains(true)); // redrawing was off while the text changed
    QVERIFY(w->EDI_text->updatesEnabled());

    QTextCursor cursor = w->EDI_text->textCursor();
    cursor.setPosition(3);
    w->EDI_text->setTextCursor(cursor);
    updatesWhileChanging.clear();
    writeAll(path, "eins\r\nzwei\r\n"); // other bytes, the same text
    {
        Answers answers({path});
        click(w->BTN_open);
    }
    QVERIFY(updatesWhileChanging.isEmpty());
    QCOMPARE(w->EDI_text->textCursor().position(), 3);

    writeAll(path, "eins\r\nzwei\r\ndrei");
    {
        Answers answers({path});
        click(w->BTN_open);
    }
    QCOMPARE(w->EDI_text->text(), QStringLiteral("eins\r\nzwei\r\ndrei"));
}

void TestDocuments::capacity() {
    Started app;
    TFRM_main* w = app.window();
    QCOMPARE(papyrant::TextLines::areaCapacity(), qsizetype(std::numeric_limits<int>::max()) - 1);
    w->Lines->setCapacity(6);
    w->EDI_text->setText(QStringLiteral("alt"));
    const QString fits = app.path("passt.txt");
    const QString tooLong = app.path("zulang.txt");
    writeAll(fits, QByteArray("\xFF\xFE"
                              "1\0\n\0"
                              "3\0\n\0",
                              10)); // 1 CR LF 3 CR LF: six units
    writeAll(tooLong, "12\n45\n");  // seven units once LF is CR LF
    {
        Answers answers({tooLong});
        click(w->BTN_open);
        QCOMPARE(answers.messages,
                 QStringList{QStringLiteral("Text überschreitet Memo-Kapazität.")});
    }
    QCOMPARE(w->EDI_text->text(), QStringLiteral("alt"));
    QCOMPARE(w->dateiname, QStringLiteral("unbenannt.txt"));
    QCOMPARE(w->Lines->Encoding, TextEncoding::Ansi);
    QVERIFY(w->EDI_text->updatesEnabled());
    Answers answers({fits});
    click(w->BTN_open);
    QVERIFY(answers.messages.isEmpty());
    QCOMPARE(w->EDI_text->text(), QStringLiteral("1\r\n3\r\n"));
    QCOMPARE(w->Lines->Encoding, TextEncoding::Utf16LE);
    QCOMPARE(w->dateiname, fits);
}

PAPYRANT_APP_TEST_MAIN(TestDocuments)
#include "tst_documents.moc"
