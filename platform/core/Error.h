#pragma once

#include <QString>
#include <exception>
#include <string>

// An error with a text meant for the operator. what() gives the same text in UTF-8.
class Error : public std::exception {
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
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
    explicit DbError(QString message, int code = 0) : Error(std::move(message)), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_ = 0;
};
