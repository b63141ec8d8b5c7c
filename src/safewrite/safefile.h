#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace papyrant {

// Replaces a file's content so that a failure never leaves a damaged or half-written file:
// the bytes go to a temporary file beside the target, which replaces the target only once
// every byte is on disk.
struct SafeWriteResult {
    enum Outcome {
        Ok,
        CannotCreate, // nothing was written: missing folder, read-only target, no rights, ...
        WriteFailed,  // the bytes could not all be written (full disk); the target is untouched
    };
    Outcome outcome = Ok;
    QString systemMessage; // the system's text for the error, trailing blanks and periods removed

    bool ok() const { return outcome == Ok; }
};

// Takes the next piece of a file's bytes; false when it could not be written, and the pieces
// then stop coming.
using ByteSink = std::function<bool(QByteArrayView)>;
// Hands the file's bytes to the sink piece by piece, in order.
using BytePieces = std::function<void(const ByteSink& sink)>;

SafeWriteResult writeFileSafely(const QString& path, const QByteArray& bytes);
// The same for bytes that come in pieces, so that they need not all be in memory at once. An
// exception thrown by the pieces leaves the target untouched and is passed on.
SafeWriteResult writeFileSafely(const QString& path, const BytePieces& pieces);

// The reason for an error code: in German for the common ones (no space, read-only file
// system, no rights, not found, a folder, not a folder, name too long, too many links, I/O
// error), else the system's message without trailing blanks, line breaks and periods.
QString systemErrorText(int errorCode);

#ifdef Q_OS_WIN
// The same for a Windows error code: the common reasons worded as above, else the system's text.
QString windowsErrorText(unsigned long error);
#endif

// The reason given for a path that names a pipe, a socket or a device: such a path is neither
// read nor replaced as a text file.
QString notRegularFileText();

} // namespace papyrant
