#pragma once

// Maintenance of the member database as a whole: backup, restore, points
// reset, initialisation and the purge of old history.

#include "db/DatabaseCopy.h"
#include "ui/LongWork.h"

#include <QDate>
#include <QString>
#include <functional>

class Connection;
class Progress;

namespace maintenance {

// The tables every member database holds.
const QStringList &memberTables();

// Removes the copies that killed restores left in the database folder.
void removeLeftoverCopies(const QString &databaseFolder);

// What a backup of the connection's database needs, read on the
// connection's thread. Throws Error inside a transaction, where the copy
// would miss the save in progress.
dbcopy::SourceFile backupSource(Connection &connection);

// Writes a consistent copy of the database to target, keyed with the same
// password (dbcopy::copyFile): first to a temporary file beside target,
// flushed, then renamed over it. On failure or cancel an earlier file at
// target is untouched. Target is never one of the program's own files, nor
// a device, pipe or folder (programfiles::checkTarget). Copies left beside
// it by killed backups are removed first. Runs on any thread; cancel is
// offered until the copy is whole. Throws Error or Cancelled.
void backupFile(const dbcopy::SourceFile &source, const QString &target, Progress *progress);
// Both, on the connection's thread.
void backupDatabase(Connection &connection, const QString &target);

// Throws Error unless the file opens with the password, holds the member
// tables with all their columns and nothing that no version of this program
// makes (another table, a view, a trigger), and passes the engine's quick
// check (every page in use read and authenticated, every b-tree walked).
// The error's message says why, for the operator. Cancelled is thrown when
// asked while it ran.
void checkMemberDatabase(const QString &path, const QString &password, Progress *progress = nullptr);

// A copy of a restore's source, made and checked in the database folder and
// not yet in place; dropped when it goes out of scope unless put in place.
class RestoreCopy {
public:
    RestoreCopy() = default;
    RestoreCopy(QByteArray path, int fd) : path_(std::move(path)), fd_(fd) {}
    RestoreCopy(RestoreCopy &&other) noexcept;
    RestoreCopy &operator=(RestoreCopy &&other) noexcept;
    ~RestoreCopy() { drop(); }
    const QByteArray &path() const { return path_; }
    void drop();   // removes the copy
    void placed(); // the copy is the database now: only the descriptor goes
    void unlock(); // for a while, to be opened alone
    void relock(); // locked again, whatever file the name holds now

private:
    QByteArray path_;
    int fd_ = -1; // held open, and so locked, to the end
};

// The first part of a restore, on any thread: only a regular file that fits
// on the disk is copied, beside the database, and the copy checked with the
// password (checkMemberDatabase), and brought up to date as an open of the
// desk's would (keepSchemaCurrent), so that the open after the rename is
// short. Throws Error or Cancelled; nothing of the database is touched.
RestoreCopy prepareRestore(const QString &database, const QString &password, const QString &source, Progress *progress);
// The rest, on the connection's thread: once no other program holds the
// file, beforeClose runs (false stops the restore), the connection closes,
// the copy is renamed over the file, and the connection opens again with
// its connection string. Throws Error; the database is then as it was, and
// the connection open.
void putInPlace(Connection &connection, RestoreCopy &copy, const std::function<bool()> &beforeClose);
// Puts a copy of source in place of the connection's database file: both
// parts, on the connection's thread.
void restoreDatabase(Connection &connection, const QString &source, const std::function<bool()> &beforeClose);

// The bytes free for a new file in a folder; tests may replace it (an empty
// probe goes back to the disk's own figure).
using FreeSpaceProbe = std::function<qint64(const QString &folder)>;
void setFreeSpaceProbe(FreeSpaceProbe probe);

// Runs work on a worker thread with a connection of its own to the data
// module's database, behind the progress display of request. Throws what
// the work threw.
void runOnOwnConnection(const ui::LongWorkRequest &request, const std::function<void(Connection &, Progress &)> &work);

// "update 会员卡信息 set 积分=0"
void resetPoints(Connection &connection);
// Empties the tables down to the administrator 0001 with the empty
// password and every flag, in one transaction. Reports the rows removed.
void initialise(Connection &connection, Progress *progress = nullptr);
// Deletes the loss reports and ledger rows dated before day (that day
// kept), in one transaction. Reports the rows removed.
void purgeBefore(Connection &connection, const QDate &day, Progress *progress = nullptr);

// The main window's menu functions with their questions, dialogs and
// messages. The dialogs' file names are kept in the strings given.
void runBackup(QString &dialogFileName);
void runRestore(QString &dialogFileName, const std::function<bool()> &closeChildWindows);
void runPointsReset();
void runInitialisation();
// The purge of the history before day, behind a progress display.
void runPurge(const QDate &day);

}
