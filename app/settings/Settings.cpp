/*
 * Forwards each settings call to a fresh IniFile on myini.ini in the program folder, always in the
 * section kSection. Every read and write therefore goes to the file anew, and no value is held
 * between calls.
 */
#include "Settings.h"

#include "IniFile.h"
#include "core/ProgramFolder.h"

namespace settings {

QString filePath()
{
    return programfolder::file(QStringLiteral("myini.ini"));
}

QString readString(QAnyStringView key, const QString &def)
{
    // kSection and the key are views; toString makes the QStrings that IniFile takes, once per
    // call.
    return IniFile(filePath()).readString(kSection.toString(), key.toString(), def);
}

bool readBool(QAnyStringView key, bool def)
{
    return IniFile(filePath()).readBool(kSection.toString(), key.toString(), def);
}

QStringList readStrings(const QList<std::pair<QString, QString>> &keys)
{
    return IniFile(filePath()).readStrings(kSection.toString(), keys);
}

void writeString(QAnyStringView key, const QString &value)
{
    IniFile(filePath()).writeString(kSection.toString(), key.toString(), value);
}

void writeBool(QAnyStringView key, bool value)
{
    IniFile(filePath()).writeBool(kSection.toString(), key.toString(), value);
}

}
