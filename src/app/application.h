#pragma once

#include <QApplication>

namespace papyrant {

// Reports an error that escapes any event handler and lets the program go on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace papyrant
