#pragma once

// Maintenance of the member database as a whole: backup, restore, points
// reset, initialisation and the purge of old history.

#include <QDate>
#include <QString>
#include <functional>

class Connection;

namespace maintenance {

// The tables every member database holds.
const QStringList &memberTables();

// Removes the copies that killed restores left in the database folder.
void removeLeftoverCopies(const QString &databaseFolder);

// Writes a consistent copy of the connection's database to target, keyed
// with the same password: first to a temporary file beside target, flushed,
// then renamed over it. On failure an earlier file at target is untouched.
// Target is never one of the program's own files, nor a device, pipe or
// folder (programfiles::checkTarget). Copies left beside it by killed
// backups are removed first. Throws Error.
void backupDatabase(Connection &connection, const QString &target);

// Throws Error unless the file opens with the password, passes the
// integrity check, holds the member tables with all their columns and
// nothing that no version of this program makes (another table, a view, a
// trigger). The error's message says why, for the operator.
void checkMemberDatabase(const QString &path, const QString &password);

// Puts a copy of source in place of the connection's database file. Only a
// regular file that fits on the disk is copied. The copy is made and
// checked in the database folder first; then, once no other program holds
// the file, beforeClose runs (false stops the restore), the connection
// closes, the copy is renamed over the file, and the connection opens again
// with its connection string. Throws Error; the database is then as it was,
// and the connection open.
void restoreDatabase(Connection &connection, const QString &source, const std::function<bool()> &beforeClose);

// The bytes free for a new file in a folder; tests may replace it (an empty
// probe goes back to the disk's own figure).
using FreeSpaceProbe = std::function<qint64(const QString &folder)>;
void setFreeSpaceProbe(FreeSpaceProbe probe);

// "update 会员卡信息 set 积分=0"
void resetPoints(Connection &connection);
// Empties the tables down to the administrator 0001 with the empty
// password and every flag, in one transaction.
void initialise(Connection &connection);
// Deletes the loss reports and ledger rows dated before day (that day
// kept), in one transaction.
void purgeBefore(Connection &connection, const QDate &day);

// The main window's menu functions with their questions, dialogs and
// messages. The dialogs' file names are kept in the strings given.
void runBackup(QString &dialogFileName);
void runRestore(QString &dialogFileName, const std::function<bool()> &closeChildWindows);
void runPointsReset();
void runInitialisation();

}
