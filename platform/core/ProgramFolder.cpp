#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString &overrideFolder()
{
    static QString folder;
    return folder;
}
}

namespace programfolder {

QString path()
{
    QString folder = overrideFolder();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString file(const QString &relative)
{
    return path() + relative;
}

void setOverride(const QString &folder)
{
    overrideFolder() = folder;
}

}
