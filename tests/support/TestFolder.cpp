#include "TestFolder.h"

#include "core/ProgramFolder.h"
#include "data/DatabaseFile.h"
#include "settings/Settings.h"

#include <QDir>

TestFolder::TestFolder(bool withDatabase)
{
    programfolder::setOverride(dir_.path());
    QDir().mkpath(file(QStringLiteral("database")));
    settings::writeString(settings::kDatabasePassword, kPassword);
    if (withDatabase)
        createMemberDatabase(databasePath(), kPassword);
}

TestFolder::~TestFolder()
{
    programfolder::setOverride(QString());
}

QString TestFolder::path() const
{
    return dir_.path() + u'/';
}

QString TestFolder::file(const QString &relative) const
{
    return path() + relative;
}
