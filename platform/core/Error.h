#pragma once

// The program's error type, with the operator's text and the maintainer's detail.

#include <QString>
#include <exception>
#include <string>

// An error with a text meant for the operator (Chinese only). What a
// maintainer needs besides, such as the engine's or the system's own text,
// is kept as the detail, which goes to standard error and is never shown.
// what() gives the operator's text in UTF-8.
class Error : public std::exception {
public:
    explicit Error(QString message, QString detail = {})
        : message_(std::move(message)), detail_(std::move(detail)), utf8_(message_.toStdString())
    {
    }
    const QString &message() const noexcept { return message_; }
    const QString &detail() const noexcept { return detail_; }
    const char *what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    QString detail_;
    std::string utf8_;
};

// A value that does not convert (a number or a date typed as text).
class ConvertError : public Error {
public:
    using Error::Error;
};

// The database refused a connection or a statement. code() is the engine's
// extended result code, 0 when the error is the program's own.
class DbError : public Error {
public:
    explicit DbError(QString message, int code = 0, QString detail = {})
        : Error(std::move(message), std::move(detail)), code_(code)
    {
    }
    int code() const noexcept { return code_; }

private:
    int code_ = 0;
};

// The text of an error as the operator reads it: an Error's message, and a
// general sentence for any other exception (whose own text is not Chinese).
QString operatorText(const std::exception &error);

// Writes the error to standard error for the maintainer: the operator's
// text with its detail, or what() of another exception.
void logError(const std::exception &error);
