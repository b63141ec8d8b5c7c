#pragma once

#include <QString>

#include <stdexcept>

namespace papyrant {

// Every failure of reading or writing a text file. what() is UTF-8, ready for the error report.
class TextFileError : public std::runtime_error {
public:
    explicit TextFileError(const QString& message)
        : std::runtime_error(message.toUtf8().toStdString()) {}
};

// The file cannot be opened for reading: missing, not readable, a folder.
class FileOpenError : public TextFileError {
public:
    FileOpenError(const QString& absolutePath, const QString& systemMessage);
};

// The file cannot be created: missing folder, read-only file, no right to write.
class FileCreateError : public TextFileError {
public:
    FileCreateError(const QString& absolutePath, const QString& systemMessage);
};

// Writing failed part-way (a full disk); the previous file is still intact.
class StreamWriteError : public TextFileError {
public:
    StreamWriteError();
};

// Bytes that the file's encoding does not allow.
class DecodingError : public TextFileError {
public:
    DecodingError();
};

// The text area cannot hold the text.
class CapacityError : public TextFileError {
public:
    CapacityError();
};

} // namespace papyrant
