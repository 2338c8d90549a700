#pragma once

// Long database work with progress and cancel: the copy of a database file,
// the engine's checks, and a statement's progress on the way.

#include "core/Progress.h"

#include <QString>
#include <functional>

struct sqlite3;
class Connection;

namespace dbcopy {

// What a copy of an open database's file needs: read on the connection's
// thread, used on any.
struct SourceFile {
    QString path;
    QString password;
    int pageSize = 0;
};
SourceFile sourceOf(Connection &connection);

// Makes the file at target (native path) private from its first byte, or
// takes an empty private file of this user that the caller made for it;
// `shown` names it in the error. Returns the checked file open for writing,
// which the caller writes through or closes. Throws DbError.
int makePrivateTarget(const QByteArray &target, const QString &shown);

// Writes a copy of the database file to target: the file's bytes, read in
// one read transaction of a connection of its own (so the last commit whole,
// and nothing written meanwhile), so the copy has the file's key, page size
// and pages. The copy is private (0600) from its first byte and flushed to
// disk before this returns. Target must not exist, or be an empty private
// file of this user. Reports the bytes copied; a cancel or a failure removes
// the copy. Throws DbError or Cancelled.
void copyFile(const SourceFile &source, const QString &target, Progress *progress);

enum class Check {
    Quick, // every page read and decrypted, every b-tree and the free list walked
    Full,  // besides, every index against its table and every constraint
};
// Whether the engine's check finds the open database whole. Cancelled is
// thrown when asked while it runs: at the next page it reads, or where the
// engine looks at the progress. The connection goes on after a cancel.
bool passes(Connection &connection, Check check, Progress *progress);

// While alive, a statement of db that runs long looks at the progress
// every few thousand steps: a cancel interrupts it (the statement then fails
// with SQLITE_INTERRUPT, and wasCancelled() tells), and `poll`, when given,
// may report how far it got.
class EngineProgress {
public:
    EngineProgress(sqlite3 *db, Progress *progress, std::function<void()> poll = {});
    ~EngineProgress();
    EngineProgress(const EngineProgress &) = delete;
    EngineProgress &operator=(const EngineProgress &) = delete;
    bool wasCancelled() const { return cancelled_; }

private:
    static int onSteps(void *self);
    sqlite3 *db_;
    Progress *progress_;
    std::function<void()> poll_;
    bool cancelled_ = false;
};

} // namespace dbcopy
