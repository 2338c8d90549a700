#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// A settings file in the Windows profile format ("[section]", "key=value"),
// text in GBK. Every call reads the file anew; a write replaces the file
// through a temporary one and leaves all lines it does not change as they were.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString &path() const { return path_; }

    // Section and key names match without regard to ASCII case. The value
    // loses surrounding blanks and one pair of enclosing quotes, and is cut
    // to 2047 GBK bytes. Without the file, section or key: def (less its
    // trailing blanks). Only a regular file of at most a megabyte is read;
    // any other counts as missing.
    QString readString(const QString &section, const QString &key, const QString &def) const;
    // The value read as an integer: 0 is false, any other is true; def
    // when there is no integer.
    bool readBool(const QString &section, const QString &key, bool def) const;
    // Several keys of one section, each with its default, from one read of the file.
    QStringList readStrings(const QString &section, const QList<std::pair<QString, QString>> &keys) const;
    // A value read as readBool reads it.
    static bool boolValue(const QString &text, bool def);

    // Replaces the value of the key, or adds the key at the end of its
    // section, or the section at the end of the file. Throws Error when the
    // file cannot be written, is not a regular file of a readable size, or
    // leads into the program's database folder.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeBool(const QString &section, const QString &key, bool value);

private:
    QString path_;
};
