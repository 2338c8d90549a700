// deskwriter <program folder> <statements>: a second desk of the program on
// the same folder. It opens the folder's database as the program does and
// runs the statements in one save, then ends: 0 when they were stored.

#include "core/ProgramFolder.h"
#include "data/DataModule.h"
#include "settings/Settings.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: deskwriter <program folder> <statements>\n");
        return 2;
    }
    programfolder::setOverride(QString::fromLocal8Bit(argv[1]));
    try {
        DataModule dm;
        dm.connectDatabase(settings::readString(settings::kDatabasePassword, QString()));
        dm.connection.beginTrans();
        dm.connection.exec(QString::fromLocal8Bit(argv[2]));
        dm.connection.commitTrans();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "deskwriter: %s\n", e.what());
        return 1;
    }
    return 0;
}
