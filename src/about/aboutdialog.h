#pragma once

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

namespace papyrant {
class SystemInformation;
}

// The "Info" dialog: product name, version text, copyright, five facts about the computer and
// the maker's web address. Created hidden at start; the About command shows it modally.
class TFRM_about : public QDialog {
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl&)>;

    explicit TFRM_about(QWidget* parent = nullptr);
    ~TFRM_about() override;

    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* LBL_Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* LBL_Compiname = nullptr;
    QLabel* LBL_Hersteller = nullptr;
    QLabel* LBL_Benutzer = nullptr;
    QLabel* LBL_Prozessor = nullptr;
    QLabel* LBL_Betriebssystem = nullptr;
    QLabel* Comments = nullptr;
    QPushButton* OKButton = nullptr;

    // Reads versionstext and gathers the facts, once: they are not refreshed later.
    void FormCreate(QObject* Sender);
    // Opens the maker's web address; whether that worked is not examined.
    void CommentsClick(QObject* Sender);

    // Where FormCreate takes the facts from: this machine unless set before.
    void setInformation(std::shared_ptr<const papyrant::SystemInformation> information);
    // What opens the web address: the desktop's browser unless set.
    void setUrlOpener(UrlOpener opener);
    // The window that the first showing is centred over.
    void setMainWindow(QWidget* window);

    // Chosen when the program is configured.
    static QString copyrightLine();
    static QString webAddress();

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void placeOverMainWindow();

    std::shared_ptr<const papyrant::SystemInformation> m_information;
    UrlOpener m_openUrl;
    QPointer<QWidget> m_mainWindow;
    bool m_placed = false;
};
