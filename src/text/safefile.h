#pragma once

#include <QByteArray>
#include <QString>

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

SafeWriteResult writeFileSafely(const QString& path, const QByteArray& bytes);

// The system's message for an error code, without trailing blanks, line breaks and periods.
QString systemErrorText(int errorCode);

// The reason given for a path that names a pipe, a socket or a device: such a path is neither
// read nor replaced as a text file.
QString notRegularFileText();

} // namespace papyrant
