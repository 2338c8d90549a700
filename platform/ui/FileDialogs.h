#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Open and save file dialogs behind one call, so tests can answer them.
namespace ui {

struct FileDialogRequest {
    bool save = false;
    QString title;
    // Pairs of description and masks: "BAK文件|*.BAK|所有文件|*.*"; several
    // masks of one pair are separated by ';'.
    QString filter;
    int filterIndex = 1; // 1-based
    QString fileName;    // initial
    QString defaultExt;  // "BAK", added to a name typed without a suffix
    QString initialDir;
    bool overwritePrompt = false; // save: ask before replacing a file
};

struct FileDialogResult {
    bool accepted = false;
    QString fileName;    // full path; the request's when cancelled
    int filterIndex = 1; // 1-based
};

// The filter in Qt's form, one entry per pair: "BAK文件 (*.BAK)". "*.*"
// becomes "*" so that names without a dot match as well.
QStringList qtNameFilters(const QString &delphiFilter);

FileDialogResult runFileDialog(const FileDialogRequest &request);

// Replaces the real dialogs (tests); an empty handler restores them.
using FileDialogHandler = std::function<FileDialogResult(const FileDialogRequest &)>;
void setFileDialogHandler(FileDialogHandler handler);

}
