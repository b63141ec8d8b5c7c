#include "errorreport.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <new>

namespace papyrant::ErrorReport {

namespace {

const QString OutOfMemoryText = QStringLiteral("Zu wenig Arbeitsspeicher");
const QString UnknownErrorText = QStringLiteral("Unbekannter Fehler");

} // namespace

QString applicationTitle() {
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString displayText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > 46)
        return message + u'.';
    return message;
}

void show(const QString& message) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), displayText(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.exec();
}

void show(const std::exception& error) {
    show(QString::fromUtf8(error.what()));
}

void showCurrentException() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // The library's own text says nothing to the user. What the failed step took is free
        // again by now, so the box itself finds room.
        show(OutOfMemoryText);
    } catch (const std::exception& error) {
        show(error);
    } catch (...) {
        show(UnknownErrorText);
    }
}

} // namespace papyrant::ErrorReport
