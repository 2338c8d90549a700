#include "IniFile.h"

#include "core/BoundedFile.h"
#include "core/Error.h"
#include "core/ProgramFiles.h"
#include "text/DelphiText.h"
#include "text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

// What a reader gets of a value at most.
constexpr qsizetype kMaxValueBytes = 2047;

struct Line {
    QByteArray text; // without the line end
    QByteArray end;  // "\r\n", "\n" or "" for a last line without one
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QByteArray trimmed(const QByteArray &s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && isBlank(s.at(from)))
        ++from;
    while (to > from && isBlank(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

QString trimmed(const QString &s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && isBlank(s.at(from)))
        ++from;
    while (to > from && isBlank(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

bool sameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= u'A' && x <= u'Z')
            x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z')
            y += u'a' - u'A';
        if (x != y)
            return false;
    }
    return true;
}

QList<Line> splitLines(const QByteArray &data)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        if (nl < 0) {
            lines.append({data.mid(start), QByteArray()});
            break;
        }
        if (nl > start && data.at(nl - 1) == '\r')
            lines.append({data.mid(start, nl - 1 - start), QByteArrayLiteral("\r\n")});
        else
            lines.append({data.mid(start, nl - start), QByteArrayLiteral("\n")});
        start = nl + 1;
    }
    return lines;
}

enum class Kind { Blank, Comment, Section, Key, Other };

// '=', blanks, quotes, ';' and line ends are never part of a GBK double-byte
// character, so key lines can be taken apart byte by byte. ']' can be, so a
// section name is looked for in the decoded text.
struct Parsed {
    Kind kind = Kind::Other;
    QString name;         // section or key
    qsizetype valueAt = 0; // first byte of the value in the line
};

Parsed parse(const QByteArray &text)
{
    Parsed p;
    const QByteArray t = trimmed(text);
    if (t.isEmpty()) {
        p.kind = Kind::Blank;
    } else if (t.at(0) == ';') {
        p.kind = Kind::Comment;
    } else if (t.at(0) == '[') {
        p.kind = Kind::Section;
        const QString decoded = gbk::fromGbk(t.mid(1));
        const qsizetype close = decoded.indexOf(u']');
        p.name = trimmed(close < 0 ? decoded : decoded.left(close));
    } else if (const qsizetype eq = text.indexOf('='); eq >= 0) {
        p.kind = Kind::Key;
        p.name = gbk::fromGbk(trimmed(text.left(eq)));
        qsizetype at = eq + 1;
        while (at < text.size() && isBlank(text.at(at)))
            ++at;
        p.valueAt = at;
    }
    return p;
}

struct Location {
    qsizetype section = -1;       // header of the first section of that name
    qsizetype lastInSection = -1; // its last line that is not blank
    qsizetype key = -1;           // first line of the key in a section of that name
};

Location locate(const QList<Line> &lines, const QString &section, const QString &key)
{
    Location loc;
    bool inSection = false;
    bool inFirst = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Parsed p = parse(lines.at(i).text);
        if (p.kind == Kind::Section) {
            inSection = sameName(p.name, section);
            inFirst = inSection && loc.section < 0;
            if (inFirst)
                loc.section = loc.lastInSection = i;
            continue;
        }
        if (inFirst && p.kind != Kind::Blank)
            loc.lastInSection = i;
        if (inSection && p.kind == Kind::Key && sameName(p.name, key)) {
            loc.key = i;
            return loc;
        }
    }
    return loc;
}

// Cuts GBK text to at most `max` bytes without splitting a character.
QByteArray cutGbk(const QByteArray &bytes, qsizetype max)
{
    if (bytes.size() <= max)
        return bytes;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        const qsizetype len = (b >= 0x81 && b <= 0xFE && i + 1 < bytes.size()) ? 2 : 1;
        if (i + len > max)
            break;
        i += len;
    }
    return bytes.left(i);
}

QString defaultValue(const QString &def)
{
    qsizetype to = def.size();
    while (to > 0 && def.at(to - 1) == u' ')
        --to;
    return gbk::fromGbk(cutGbk(gbk::toGbk(def.left(to)), kMaxValueBytes));
}

[[noreturn]] void cannotWrite(const QString &path, const QString &detail = {})
{
    throw Error(QStringLiteral("无法写入文件“%1”").arg(QDir::toNativeSeparators(path)), detail);
}

// The largest settings file read; a few keys take a few kilobytes.
constexpr qint64 kMaxFileBytes = 1 << 20;

using boundedfile::Read;

Read readFile(const QString &path, QByteArray *data)
{
    return boundedfile::read(path, kMaxFileBytes, data);
}

// Whether the file that path leads to lies in the program's database
// folder: a settings file linked there must never be written through.
bool leadsIntoDatabases(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && programfiles::isDatabaseFile(st);
}

}

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    return readStrings(section, {{key, def}}).front();
}

QStringList IniFile::readStrings(const QString &section, const QList<std::pair<QString, QString>> &keys) const
{
    QStringList values;
    QByteArray data;
    if (readFile(path_, &data) != Read::Whole) {
        for (const auto &key : keys)
            values << defaultValue(key.second);
        return values;
    }
    const QList<Line> lines = splitLines(data);
    const QString sectionName = trimmed(section);
    for (const auto &[key, def] : keys) {
        const Location loc = locate(lines, sectionName, trimmed(key));
        if (loc.key < 0) {
            values << defaultValue(def);
            continue;
        }
        const QByteArray &text = lines.at(loc.key).text;
        QByteArray value = trimmed(text.mid(parse(text).valueAt));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        values << gbk::fromGbk(cutGbk(value, kMaxValueBytes));
    }
    return values;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return boolValue(readString(section, key, QString()), def);
}

bool IniFile::boolValue(const QString &text, bool def)
{
    int value = 0;
    if (!dtext::tryTextToInt(text, &value))
        return def;
    return value != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = trimmed(section);
    const QString keyName = trimmed(key);
    const QByteArray newValue = gbk::toGbk(value);
    const QByteArray crlf = QByteArrayLiteral("\r\n");

    QByteArray data;
    if (readFile(path_, &data) == Read::Unusable || leadsIntoDatabases(path_))
        cannotWrite(path_);

    QList<Line> lines = splitLines(data);
    const Location loc = locate(lines, sectionName, keyName);
    const Line keyLine{gbk::toGbk(keyName) + '=' + newValue, crlf};
    if (loc.key >= 0) {
        Line &line = lines[loc.key];
        line.text = line.text.left(parse(line.text).valueAt) + newValue;
    } else if (loc.section >= 0) {
        Line &last = lines[loc.lastInSection];
        if (last.end.isEmpty())
            last.end = crlf;
        lines.insert(loc.lastInSection + 1, keyLine);
    } else {
        if (!lines.isEmpty() && lines.last().end.isEmpty())
            lines.last().end = crlf;
        lines.append({'[' + gbk::toGbk(sectionName) + ']', crlf});
        lines.append(keyLine);
    }

    QByteArray out;
    out.reserve(data.size() + keyLine.text.size() + 64);
    for (const Line &line : std::as_const(lines))
        out += line.text + line.end;

    // Unbuffered, so a short write (disk full, size limit) shows in the count:
    // a buffered QSaveFile commits the cut file as if it were whole. The file
    // holds the database password: it is the owner's alone, whatever mode it
    // had before.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
        || file.write(out) != out.size() || !file.commit())
        cannotWrite(path_);
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
