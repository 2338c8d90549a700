// compacthelper <program folder>: compacts the folder's member database as
// the compaction tool's button does, without a window; exit 0 on success.
// The compaction test kills it at random moments.

#include "Compaction.h"
#include "core/Error.h"
#include "core/ProgramFolder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: compacthelper <folder>\n");
        return 2;
    }
    programfolder::setOverride(QString::fromLocal8Bit(argv[1]));
    try {
        compaction::run(compaction::plan());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "compacthelper: %s\n", e.what());
        return 1;
    }
    return 0;
}
