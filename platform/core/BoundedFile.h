#pragma once

// Reading a whole outside file that must be small: a regular file only, so a
// device or a pipe can neither block the program nor feed it without end.

#include <QByteArray>
#include <QString>

namespace boundedfile {

enum class Read { Whole, Missing, Unusable };

// Reads the whole file at path into *data when it is a regular file of at
// most maxBytes (also when it grows meanwhile). Missing: there is no such
// file; Unusable: anything else (a device, a pipe, a folder, too large,
// unreadable). Anything but a regular file is not opened; the open does not
// block.
Read read(const QString &path, qint64 maxBytes, QByteArray *data);

}
