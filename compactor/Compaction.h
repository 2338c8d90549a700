#pragma once

// The compaction of the member database file in place, apart from the window
// that starts it: plan() names the files, run() does the work.

#include <QString>

class Progress;

namespace compaction {

struct Plan {
    QString source;      // database/database.mdb
    QString destination; // database/aa.mdb, the compacted copy
    QString password;    // 数据库密码 of myini.ini
};

// The files below the program's folder and the password as the settings
// file holds it now.
Plan plan();

// Takes the source for itself (failing while another program has it open),
// removes a left-over destination, writes the compacted copy there, checks
// that it opens with the password, passes the integrity check and holds as
// many rows in every table, and renames it over the source. At every moment
// the source name holds a whole database. Reports how far the copy got;
// cancel is offered until the rename, and then the copy is removed and the
// source untouched. Runs on any thread. Throws Error or Cancelled.
void run(const Plan &plan, Progress *progress = nullptr);

}
