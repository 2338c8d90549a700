#pragma once

#include <QString>

// The folder of the running program, with a trailing "/". Every file of the
// programs is found from it; tests point it at a temporary folder.
namespace programfolder {

QString path();
// path() followed by a relative path with "/" separators.
QString file(const QString &relative);
// Overrides the folder (tests); an empty text goes back to the program's own.
void setOverride(const QString &folder);

}
