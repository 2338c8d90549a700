#include "Error.h"

#include <cerrno>
#include <cstdio>
#include <new>

QString operatorText(const std::exception &error)
{
    if (const auto *e = dynamic_cast<const Error *>(&error))
        return e->message();
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("内存不足，操作没有完成。");
    return QStringLiteral("程序运行出错，操作没有完成。");
}

void logError(const std::exception &error)
{
    QByteArray line;
    if (const auto *e = dynamic_cast<const Error *>(&error)) {
        line = e->message().toUtf8();
        if (!e->detail().isEmpty())
            line += " (" + e->detail().toUtf8() + ')';
    } else {
        line = error.what();
    }
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.constData());
    std::fflush(stderr);
}
