#pragma once

#include <QByteArray>
#include <QString>

// Text in the Chinese Windows code page 936 (GBK), the encoding of the
// program's files.
namespace gbk {

// A character that GBK cannot hold becomes '?'.
QByteArray toGbk(const QString &text);
// Bytes that are not GBK become U+FFFD.
QString fromGbk(const QByteArray &bytes);
// Length of the text in GBK bytes: 1 for ASCII, 2 for a Chinese character.
int byteLength(const QString &text);

}

namespace charset {

// Bytes in the iconv character set `name` (CP1252, MACINTOSH, ...); bytes
// that do not convert become U+FFFD. False when the set is unknown here.
bool decode(const QByteArray &bytes, const char *name, QString *text);

}
