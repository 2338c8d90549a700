// The database layer, the data module and the delivered program folder.

#include "ChineseText.h"
#include "PromptRecorder.h"
#include "StderrCapture.h"
#include "TestFolder.h"
#include "TestSql.h"

#include "core/Error.h"
#include "data/DatabaseFile.h"
#include "data/DataModule.h"
#include "db/EngineError.h"
#include "db/ExactSum.h"
#include "db/Statement.h"
#include "settings/IniFile.h"
#include "text/Gbk.h"
#include "ui/ErrorReport.h"

#include <algorithm>
#include <functional>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the SQLite-backed database layer (Connection, Statement, Value, ListModel, Transaction,
// ExactSum and the error translation), DataModule built on it, and the delivered program folder
// under kDist. Each slot that needs a live database makes a TestFolder, opens a DataModule on its
// copy with TestFolder::kPassword, and drives SQL through testExec, testValue and saveStatements.
// The delivered-folder slots read the files under kDist directly. PromptRecorder and StderrCapture
// stand in for the operator's message box and standard error around ui::reportError, so a slot can
// check that the box holds only the Chinese sentence while the engine's own words go to standard
// error.
const QString kDist = QStringLiteral(HOTEL_DIST_DIR);

// The tables and fields every window relies on, in their declared order.
const QList<QPair<QString, QStringList>> kTables = {
    {"会员卡信息", {"会员卡号", "会员姓名", "性别", "职业", "身份证号", "会员生日", "生日", "地址", "固定电话",
                   "手机", "起用日期", "积分", "引荐人卡号", "引荐人姓名", "口头挂失标志"}},
    {"操作员", {"操作员", "姓名", "密码", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14",
                "15", "16", "17", "18", "19", "20", "21"}},
    {"消费类别", {"消费类别", "积分比例"}},
    {"流水记录", {"编号", "会员卡号", "会员姓名", "引荐人卡号", "引荐人姓名", "消费类型", "消费项目", "兑换礼品",
                  "返现金", "增减积分", "增减原因", "日期", "时间", "经手人"}},
    {"消费记录", {"编号", "会员卡号", "会员姓名", "引荐人卡号", "引荐人姓名", "消费类型", "消费项目", "消费金额",
                  "增减原因", "日期", "时间", "经手人"}},
    {"挂失记录", {"旧卡号", "新卡号", "会员姓名", "原有积分", "日期", "时间", "经手人"}},
    {"口头挂失记录", {"会员卡号", "会员姓名", "口头挂失日期", "口头挂失时间", "挂失经手人", "取消挂失日期",
                      "取消挂失时间", "取消挂失经手人"}},
    {"团队", {"卡号", "姓名", "团队成员卡号", "团队成员姓名"}},
    {"自动变卡", {"自动变卡"}},
};

// Records what a view of a query would show after every reset.
struct Observer {
    // Subscribes to the list's reset signal. The lambda captures q by reference, so the ListModel
    // must stay alive for as long as this Observer exists.
    explicit Observer(ListModel &q)
    {
        // context is the receiver, so destroying the Observer destroys context and drops this
        // connection before the lambda could touch a dead this.
        QObject::connect(&q, &ListModel::reset, &context, [this, &q] {
            // Clearing first means a reset to fewer rows leaves none of the earlier snapshot
            // behind.
            rows.clear();
            for (int r = 0; r < q.rowCount(); ++r)
                rows.append(q.text(r, 0));
        });
    }
    // Column 0 text of every row as of the latest reset; empty until the first reset arrives.
    QStringList rows;
    // Owned only to scope the connection's lifetime; it never emits or receives anything itself.
    QObject context;
};

} // namespace

// Each private slot is one Qt Test case, run in declaration order; a slot ending in _data supplies
// the rows for the slot of the same name without the suffix.
class TestDb : public QObject {
    Q_OBJECT

private slots:
    void exactSumIgnoresOrder_data();
    void exactSumIgnoresOrder();
    void deliveredDatabaseIsEncrypted();
    void deliveredDatabaseHoldsTheSchema();
    void deliveredSettingsAreGbk();
    void deliveredFolderIsPrivate();
    void writtenFilesArePrivate();
    void openFails_data();
    void openFails();
    void columnDefaults();
    void parametersRoundTrip_data();
    void parametersRoundTrip();
    void fieldAccess();
    void parametersBindByName();
    void columnNamesIgnoreCase_data();
    void columnNamesIgnoreCase();
    void statementMisuseFails();
    void keptStatementsFollowTheSchema();
    void smallResultsLeaveNothingBehind();
    void streamedRowsKeepTheirParameter();
    void largeResultsReadBack();
    void distinctValuesAsSelectDistinct();
    void engineErrorsInChinese_data();
    void engineErrorsInChinese();
    void engineErrorsReachOnlyStandardError();
    void damagedFileIsNamed();
    void statementBindsEachTypeAsItself_data();
    void statementBindsEachTypeAsItself();
    void transactionRollsBackUnlessCommitted();
    void saveRollsBackEveryStatement();
    void successComesAfterCommit();
    void observersFollowReloads();
    void closingConnectionClosesQueries();
    void lockKeepsReplacersOut();
    void exportCopyHoldsEveryRow();
};

// Expected sums are the exact total rounded once. For "half-way", 1 + 1e-16 alone rounds back to
// 1, because half the spacing of doubles near 1 is about 1.11e-16. The two 1e-16 together exceed
// that half, so the exact total rounds up to the next double, 1.0000000000000002.
void TestDb::exactSumIgnoresOrder_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("sum");
    QTest::newRow("none") << QVector<double>{} << 0.0;
    // Adding 0.1 ten times in plain double arithmetic gives 0.9999999999999999, so only an exact
    // sum yields 1.0.
    QTest::newRow("tenths") << QVector<double>{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1} << 1.0;
    // Adding 1.0 to 1e16 in plain doubles can lose the 1.0 because the spacing there is 2. An
    // exact sum keeps it and gives 4.25.
    QTest::newRow("cancelling") << QVector<double>{1e16, 1.0, -1e16, 3.25} << 4.25;
    QTest::newRow("half-way") << QVector<double>{1.0, 1e-16, 1e-16} << 1.0000000000000002;
    // 12.34 - 5.67 + 0.01 + 1234.5 - 0.3 = 1240.88 in decimal; each input is already inexact in
    // binary.
    QTest::newRow("money") << QVector<double>{12.34, -5.67, 0.01, 1234.5, -0.3} << 1240.88;
}

// Any order of the same values, and a value taken off again, give the sum
// rounded once; the state survives the bytes the engine hands it over in.
void TestDb::exactSumIgnoresOrder()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, sum);
    std::vector<double> v(values.begin(), values.end());
    // next_permutation only visits orders that come lexicographically after the starting one, so
    // sorting first makes the loop cover every distinct order. Equal values such as the ten tenths
    // give a single order, and "money" gives 120 orders.
    std::sort(v.begin(), v.end());
    // do/while runs the body once even for the empty vector, checking that an empty sum is 0.
    do {
        ExactSum s;
        for (double x : v)
            s.add(x);
        QCOMPARE(s.value(), sum);
        // Taking a value off again must restore the exact state, not just a nearby rounded one;
        // otherwise the serialised comparison below drifts.
        s.add(0.7);
        s.add(-0.7);
        const std::vector<char> bytes = s.bytes();
        QCOMPARE(ExactSum::fromBytes(bytes.data(), bytes.size()).value(), sum);
    } while (std::next_permutation(v.begin(), v.end()));
    // Three bytes are not a valid serialised state, and fromBytes is expected to give a zero sum
    // rather than throw.
    QCOMPARE(ExactSum::fromBytes("abc", 3).value(), 0.0);
}

void TestDb::deliveredDatabaseIsEncrypted()
{
    QFile f(kDist + "/database/database.mdb");
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A plain SQLite database begins with this header text, so its absence shows the pages are not
    // stored in the clear.
    QVERIFY(!f.read(16).startsWith("SQLite format 3"));

    // Without the key the file is not a database.
    sqlite3 *db = nullptr;
    // sqlite3_open_v2 does not read the header yet, so opening succeeds; the damage shows only on
    // the first read below.
    QCOMPARE(sqlite3_open_v2(f.fileName().toLocal8Bit().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // SQLITE_NOTADB is the engine's answer when page 1 cannot be read as a database, which is what
    // an unkeyed read of the encrypted file gives.
    QCOMPARE(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_NOTADB);
    sqlite3_close(db);
}

void TestDb::deliveredDatabaseHoldsTheSchema()
{
    // The default QString() is returned when the section or key is missing, which would then fail
    // the comparison below.
    const QString password = IniFile(kDist + "/myini.ini").readString("程序参数", "数据库密码", QString());
    QCOMPARE(password, QStringLiteral("vemrokdaspluniq"));
    Connection c;
    c.open({kDist + "/database/database.mdb", password});
    QStringList tables;
    // Sorted by name so the list can be compared in one step with the sorted expected list.
    Statement tableNames(c, "select name from sqlite_master where type='table' order by name");
    while (tableNames.step())
        tables << tableNames.column("name").asString();
    QStringList expected;
    for (const auto &t : kTables)
        expected << t.first;
    expected << QStringLiteral("sqlite_sequence"); // the member key's last value
    std::sort(expected.begin(), expected.end());
    QCOMPARE(tables, expected);

    for (const auto &[table, fields] : kTables) {
        // select * yields columns in table order, so comparing lists checks their order as well as
        // which columns exist.
        Statement all(c, QStringLiteral("select * from %1").arg(table));
        QStringList names;
        for (int i = 0; i < all.columnCount(); ++i)
            names << all.columnName(i);
        // After the columns the windows know, the key a member keeps for good.
        if (table == QStringLiteral("会员卡信息"))
            QCOMPARE(names.takeLast(), QStringLiteral("会员编号"));
        // An exact list comparison catches an added, missing or reordered column in any of the
        // tables.
        QCOMPARE(names, fields);
    }

    // The card replacement's referral updates are served by indexes.
    for (const char *table : {"会员卡信息", "流水记录", "消费记录"}) {
        // :t appears twice and is bound once; the index name must be the table name followed by
        // the fixed suffix.
        Statement index(c, "select name from sqlite_master where type = 'index' and tbl_name = :t "
                        "and name = :t || '_引荐人卡号'",
                        {{"t", QString::fromUtf8(table)}});
        // The table name is the failure message, so a report names the table that lacks its index.
        QVERIFY2(index.step(), table);
    }

    // Exactly one operator row is expected; the final step below returns false if a second row
    // exists.
    Statement operators(c, "select * from 操作员");
    QVERIFY(operators.step());
    QCOMPARE(operators.column("操作员").asString(), QStringLiteral("0001"));
    QCOMPARE(operators.column("姓名").asString(), QStringLiteral("系统管理员"));
    QCOMPARE(operators.column("密码").asString(), QString());
    for (int flag = 1; flag <= 21; ++flag) {
        // The columns named "1" to "21" must each be typed Boolean and hold true for the built-in
        // operator.
        QCOMPARE(operators.column(QString::number(flag)).type(), ColumnType::Boolean);
        QVERIFY2(operators.column(QString::number(flag)).asBoolean(), qPrintable(QString::number(flag)));
    }
    QVERIFY(!operators.step());
    // Every listed table starts empty; 自动变卡 is left out of this check.
    for (const char *table : {"会员卡信息", "消费类别", "流水记录", "消费记录", "挂失记录", "口头挂失记录", "团队"})
        QCOMPARE(testValue(c, QStringLiteral("select count(*) from %1").arg(table)).asFloat(), 0.0);
}

void TestDb::deliveredSettingsAreGbk()
{
    QFile f(kDist + "/myini.ini");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The section header must appear in GBK bytes and must not appear in UTF-8 bytes, so a file
    // saved in the wrong encoding fails one of the two checks.
    QVERIFY(bytes.contains(gbk::toGbk("[程序参数]")));
    QVERIFY(!bytes.contains(QStringLiteral("程序参数").toUtf8()));
    QVERIFY(bytes.contains(gbk::toGbk("数据库密码=vemrokdaspluniq")));
    // The delivered file carries no 店铺名称 key at all.
    QVERIFY(!bytes.contains(gbk::toGbk("店铺名称")));
}

namespace {

// Returns the permission bits of path, or 0xffffffff when lstat fails. lstat reports a symbolic
// link's own mode rather than its target's. Masking with 07777 keeps the permission and
// setuid/setgid/sticky bits and drops the file type, so a masked mode can never equal the failure
// value, and a missing file fails any 0600 or 0700 comparison.
unsigned modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0xffffffff;
    return st.st_mode & 07777;
}

} // namespace

void TestDb::deliveredFolderIsPrivate()
{
    // The folder is owner-only (rwx), and the database and settings inside it are owner read/write
    // only.
    QCOMPARE(modeOf(kDist + "/database"), 0700u);
    QCOMPARE(modeOf(kDist + "/database/database.mdb"), 0600u);
    QCOMPARE(modeOf(kDist + "/myini.ini"), 0600u);
}

void TestDb::writtenFilesArePrivate()
{
    TestFolder folder;
    // A settings file left readable by others becomes private at the next write.
    QVERIFY(QFile::setPermissions(folder.file("myini.ini"), QFile::Permissions(0x6644)));
    QCOMPARE(modeOf(folder.file("myini.ini")), 0644u);
    // Writing through IniFile must narrow an existing file to owner-only, not just create new
    // files that way.
    IniFile(folder.file("myini.ini")).writeString("程序参数", "店铺名称", "金龙");
    QCOMPARE(modeOf(folder.file("myini.ini")), 0600u);
    // A settings file that did not exist yet is created owner-only too.
    IniFile(folder.file("new.ini")).writeString("程序参数", "店铺名称", "金龙");
    QCOMPARE(modeOf(folder.file("new.ini")), 0600u);

    // The working copy TestFolder provides is already private before the connection touches it.
    QCOMPARE(modeOf(folder.databasePath()), 0600u);
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    unsigned journalMode = 0;
    // saveStatements runs the lambda inside a transaction and then commits. The second argument is
    // the success callback, and {} passes none.
    QVERIFY(saveStatements(dm, 
        [&] {
            // Enough rows that the journal is written before the commit.
            for (int i = 0; i < 200; ++i)
                testExec(dm.connection, "insert into 流水记录 (编号, 增减原因) values (:n, :r)",
                         {{"n", QString::number(i)}, {"r", QString(200, u'x')}});
            testExec(dm.connection, "update 会员卡信息 set 积分 = 1");
            // Sampled inside the lambda, while the transaction is still open, because the journal
            // may be gone after the commit. If no journal exists at that moment, modeOf returns
            // 0xffffffff and the check below fails.
            journalMode = modeOf(folder.databasePath() + "-journal");
        },
        {}));
    QCOMPARE(journalMode, 0600u);

    const QString backup = folder.file("backup.bak");
    // A backup written by exportCopy must come out owner-only as well.
    dm.connection.exportCopy(backup);
    QCOMPARE(modeOf(backup), 0600u);
}

void TestDb::openFails_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("removeFile");
    // Rows cover a wrong password, the right one in upper case (the match is case-sensitive), an
    // empty one, and a missing database with the correct password.
    QTest::newRow("wrong password") << "wrong-secret" << false;
    QTest::newRow("password in other case") << TestFolder::kPassword.toUpper() << false;
    QTest::newRow("empty password") << "" << false;
    QTest::newRow("missing file") << TestFolder::kPassword << true;
}

void TestDb::openFails()
{
    QFETCH(QString, password);
    QFETCH(bool, removeFile);
    TestFolder folder;
    if (removeFile)
        QVERIFY(QFile::remove(folder.databasePath()));
    DataModule dm;
    try {
        dm.connectDatabase(password);
        // Reached only if connectDatabase returned normally; a DbError skips it.
        QFAIL("the connection opened");
    } catch (const DbError &e) {
        QVERIFY(!e.message().isEmpty());
        // An empty string is contained in every string, so this check would always fail for the
        // empty-password row and is skipped there.
        if (!password.isEmpty())
            QVERIFY2(!e.message().contains(password), qPrintable(e.message()));
    }
    // A failed open must leave the connection closed, not half-open.
    QVERIFY(!dm.connection.isOpen());
    // A failed open leaves no lock behind.
    const int fd = ::open(folder.databasePath().toLocal8Bit().constData(), O_RDONLY);
    // With the file removed, open fails and there is nothing to lock-check.
    if (fd >= 0) {
        // A non-blocking exclusive flock succeeds only if no other descriptor still holds a lock
        // on the file.
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
    }
}

void TestDb::columnDefaults()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    // Only the card number and name are given, so every other column takes its declared default.
    testExec(dm.connection, "insert into 会员卡信息 (会员卡号, 会员姓名) values (:c, :n)", {{"c", "1001"}, {"n", "张三"}});
    Statement q(dm.connection, "select * from 会员卡信息");
    QVERIFY(q.step());
    // 积分 defaults to a number, not Null, and its text shows as "0" rather than "0.0".
    QCOMPARE(q.column("积分").type(), ColumnType::Double);
    QVERIFY(!q.column("积分").isNull());
    QCOMPARE(q.column("积分").asFloat(), 0.0);
    QCOMPARE(q.column("积分").asString(), QStringLiteral("0"));
    QVERIFY(!q.column("口头挂失标志").isNull());
    // The loss flag defaults to false rather than Null.
    QCOMPARE(q.column("口头挂失标志").asBoolean(), false);
}

void TestDb::parametersRoundTrip_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    // text is what asString must return. Null reads back as empty text, and booleans read back as
    // "True" or "False".
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << "会员姓名" << QVariant("O'Brien's") << "O'Brien's";
    // Stored as data through a parameter; the row count check at the end shows the delete never
    // ran.
    QTest::newRow("sql-like text") << "会员姓名" << QVariant("x'); delete from 会员卡信息; --") << "x'); delete from 会员卡信息; --";
    QTest::newRow("chinese") << "地址" << QVariant("北京市朝阳区“饭店”") << "北京市朝阳区“饭店”";
    QTest::newRow("empty text") << "地址" << QVariant(QString("")) << "";
    QTest::newRow("null text") << "地址" << QVariant() << "";
    QTest::newRow("number") << "积分" << QVariant(133.33) << "133.33";
    QTest::newRow("negative") << "积分" << QVariant(-2.5) << "-2.5";
    QTest::newRow("null number") << "积分" << QVariant() << "";
    QTest::newRow("true") << "口头挂失标志" << QVariant(true) << "True";
    QTest::newRow("false") << "口头挂失标志" << QVariant(false) << "False";
}

void TestDb::parametersRoundTrip()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    // Only the column name is spliced into the SQL; the value itself always travels as the :v
    // parameter.
    testExec(dm.connection, QStringLiteral("insert into 会员卡信息 (会员卡号, %1) values ('1', :v)").arg(column),
             {{"v", value}});
    // Found again through a parameter, which an unquoted value would break.
    Statement q(dm.connection,
                QStringLiteral("select * from 会员卡信息 where %1 = :v or (%1 is null and :isnull = 1)").arg(column),
                {{"v", value}, {"isnull", !value.isValid()}});
    QVERIFY(q.step());
    const Value f = q.column(column);
    QCOMPARE(f.isNull(), !value.isValid());
    QCOMPARE(f.asString(), text);
    // asVariant is compared only for real values; Null rows are covered by the isNull and text
    // checks above.
    if (value.isValid())
        QCOMPARE(f.asVariant(), value);
    QVERIFY(!q.step());
    // Exactly one row remains, which also shows the SQL-like text ran as data.
    QCOMPARE(testValue(dm.connection, "select count(*) from 会员卡信息").asFloat(), 1.0);
}

void TestDb::parametersBindByName()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    // Set out of the statement's order, one name set twice, one used twice.
    Statement q(dm.connection, "select :a as a, :b as b, :a || :c as ac", {{"c", "三"}, {"b", 2.0}, {"a", "x"}});
    // Binding b again replaces the 2.0 set at construction with "二".
    q.bind("b", "二");
    QVERIFY(q.step());
    QCOMPARE(q.column("a").asString(), QStringLiteral("x"));
    QCOMPARE(q.column("b").asString(), QStringLiteral("二"));
    // :a appears twice and both uses see "x", so "x" joined with "三" gives "x三".
    QCOMPARE(q.column("ac").asString(), QStringLiteral("x三"));
    QVERIFY(!q.step());
    // By position, numbered as the names first appear; a run again keeps the
    // bindings not set anew.
    q.reset();
    // Positions follow the names' first appearance: a is 1, b is 2, c is 3. So b becomes "乙", c
    // becomes Null, and a keeps "x" across the reset. bind returns the statement, which allows
    // chaining.
    q.bind(2, "乙").bind(3, QVariant());
    QVERIFY(q.step());
    QCOMPARE(q.column("a").asString(), QStringLiteral("x"));
    QCOMPARE(q.column("b").asString(), QStringLiteral("乙"));
    // In SQL, "x" || NULL is NULL, so the joined column is Null.
    QVERIFY(q.column("ac").isNull());
}

void TestDb::columnNamesIgnoreCase_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("found");
    QTest::newRow("same") << "会员卡号" << "会员卡号" << true;
    QTest::newRow("other ideograph") << "会员卡号" << "会员姓名" << false;
    QTest::newRow("ascii case") << "Card_No" << "cARD_nO" << true;
    // '@' and '`' differ by the same 0x20 bit as ASCII upper and lower case. A lookup that only
    // flipped that bit would wrongly match them.
    QTest::newRow("not a letter") << "a@" << "a`" << false;
    QTest::newRow("non-ascii case") << "Äpfel" << "äPFEL" << true;
    // The Kelvin sign folds to a plain lowercase k under Unicode case folding, so the match must
    // use full folding rather than ASCII-only case.
    QTest::newRow("kelvin sign folds to k") << "k1" << "\u212A1" << true;
    QTest::newRow("mixed") << "编号A" << "编号a" << true;
}

void TestDb::columnNamesIgnoreCase()
{
    QFETCH(QString, column);
    QFETCH(QString, asked);
    QFETCH(bool, found);
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    // replace changes the string in place, so the name is copied first; doubling any '"' keeps it
    // a single quoted identifier.
    QString quoted = column;
    Statement q(dm.connection,
                QStringLiteral("select 0 as \"前一列\", 1 as \"%1\"").arg(quoted.replace(u'"', QStringLiteral("\"\""))));
    // columnIndex works before the first step and returns -1 for a name it cannot match.
    QCOMPARE(q.columnIndex(asked), found ? 1 : -1);
    QVERIFY(q.step());
    if (found)
        QCOMPARE(q.column(asked).asFloat(), 1.0);
    else
        QVERIFY_THROWS_EXCEPTION(DbError, q.column(asked));
}

void TestDb::fieldAccess()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    const QDate day(2024, 5, 6);
    const QTime time(9, 5, 3);
    for (int i = 1; i <= 3; ++i)
        testExec(dm.connection, "insert into 流水记录 (编号, 增减积分, 日期, 时间) values (:n, :p, :d, :t)",
                 {{"n", QString::number(i).rightJustified(10, '0')}, {"p", i * 1.5}, {"d", day}, {"t", time}});

    // BETWEEN with both ends on the same day still returns that day's rows, because both ends are
    // inclusive.
    Statement q(dm.connection, "select * from 流水记录 where 日期 between :a and :b order by 编号", {{"a", day}, {"b", day}});
    QVERIFY(q.step());
    QCOMPARE(q.column("日期").asDate(), day);
    // The stored date is zero-padded, but asString on this column drops the leading zeros.
    QCOMPARE(q.column("日期").asString(), QStringLiteral("2024-5-6"));
    QCOMPARE(q.column("时间").asTime(), time);
    QCOMPARE(q.column("增减积分").asFloat(), 1.5);
    // An unknown column name throws even while a row is current.
    QVERIFY_THROWS_EXCEPTION(DbError, q.column("没有这个字段"));
    // A text that is not a number fails to convert.
    QCOMPARE(q.column("编号").asFloat(), 1.0);
    QVERIFY(q.step());
    QCOMPARE(q.column("编号").asString(), QStringLiteral("0000000002"));
    QVERIFY(q.step());
    QVERIFY(!q.step());
    // After the last row there is no current row, so any column access throws.
    QVERIFY_THROWS_EXCEPTION(DbError, q.column("编号"));
    // The cast in front of testValue discards the result so that only the throw is checked.
    QVERIFY_THROWS_EXCEPTION(ConvertError, (void)testValue(dm.connection, "select 'abc' as t").asFloat());

    // Expressions take the type of their values.
    Statement totals(dm.connection, "select max(编号) as m, sum(增减积分) as s, count(*) as n from 流水记录");
    QVERIFY(totals.step());
    // max over a text column compares as text and returns the padded text unchanged.
    QCOMPARE(totals.column("m").asString(), QStringLiteral("0000000003"));
    // 1.5 + 3.0 + 4.5 = 9, shown as "9" rather than "9.0".
    QCOMPARE(totals.column("s").asString(), QStringLiteral("9"));
    QCOMPARE(totals.column("n").asFloat(), 3.0);
    // Every 编号 begins with '0', so none is greater than '9' in text order, and max over no rows
    // gives Null.
    const Value none = testValue(dm.connection, "select max(编号) as m from 流水记录 where 编号 > '9'");
    QVERIFY(none.isNull());
    // A Null value reads as empty text rather than throwing.
    QCOMPARE(none.asString(), QString());

    // A day before the range is left out; both ends are included.
    QVERIFY(!Statement(dm.connection, "select * from 流水记录 where 日期 < :d", {{"d", day}}).step());
}

// A statement used wrongly fails with a Chinese sentence, never reading
// outside its row.
void TestDb::statementMisuseFails()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    Connection &c = dm.connection;
    // Each case pairs an action that must throw with the exact sentence its DbError must carry.
    const struct {
        const char *name;
        std::function<void()> misuse;
        QString message;
    } cases[] = {
        {"no such table", [&] { Statement(c, "select * from 没有的表"); }, dberror::sentence(dberror::Kind::Schema)},
        {"no statement", [&] { Statement(c, " -- "); }, "没有可执行的语句。"},
        {"unknown parameter", [&] { Statement(c, "select :c", {{"d", 1}}); }, "语句没有参数 d。"},
        {"before the first row", [&] { Statement(c, "select 1").column(0); }, "没有当前记录。"},
        {"after the last row",
         [&] {
             Statement s(c, "select 1");
             s.step();
             s.step();
             s.column(0);
         },
         "没有当前记录。"},
        {"column out of range",
         [&] {
             // Columns count from 0, so index 1 of a one-column row is out of range.
             Statement s(c, "select 1");
             s.step();
             s.column(1);
         },
         "列号 1 超出范围。"},
        {"unknown column",
         [&] {
             Statement s(c, "select 1 as a");
             s.step();
             s.column("b");
         },
         "找不到字段“b”。"},
        {"parameter never bound", [&] { Statement(c, "select :a, :b", {{"a", 1}}).step(); }, "参数 b 没有值。"},
        {"write with a parameter never bound",
         [&] { Statement(c, "update 流水记录 set 增减原因 = :r where 编号 = :n", {{"r", "x"}}).exec(); },
         "参数 n 没有值。"},
    };
    // Any case that returns normally hits QFAIL; a DbError with a different sentence fails the
    // comparison.
    for (const auto &k : cases) {
        try {
            k.misuse();
            QFAIL(k.name);
        } catch (const DbError &e) {
            QCOMPARE(e.message(), k.message);
        }
    }
}

// A statement run again reads the rows as they are now: with the bindings
// set anew, and with a column added since it was prepared.
void TestDb::keptStatementsFollowTheSchema()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    testExec(dm.connection, "create table 临时 (甲 TEXT, 乙 DOUBLE)");
    testExec(dm.connection, "insert into 临时 values ('一', 1), ('二', 2)");
    // Only '一' matches the first run, because no row has 乙 = 0.
    Statement q(dm.connection, "select * from 临时 where 甲 = :a or 乙 = :b", {{"a", "一"}, {"b", 0.0}});
    QVERIFY(q.step());
    QCOMPARE(q.column("乙").asFloat(), 1.0);
    QVERIFY(!q.step());
    // The run must be reset before rebinding and stepping again.
    q.reset();
    // a = '无' matches nothing, so the single row found comes from b = 2.
    q.bind("a", "无").bind("b", 2.0);
    QVERIFY(q.step());
    QCOMPARE(q.column("甲").asString(), QStringLiteral("二"));
    QVERIFY(!q.step());

    // The column is added after q was prepared; the next run of q must report it.
    testExec(dm.connection, "alter table 临时 add column 丙 DATE");
    testExec(dm.connection, "update 临时 set 丙 = '2024-05-01'");
    q.reset();
    q.bind("a", "一").bind("b", 0.0);
    QVERIFY(q.step());
    // The re-run statement now yields three columns, with the new one last.
    QCOMPARE(q.columnCount(), 3);
    QCOMPARE(q.columnName(2), QStringLiteral("丙"));
    QCOMPARE(q.column("丙").asDate(), QDate(2024, 5, 1));
    QCOMPARE(q.column("甲").asString(), QStringLiteral("一"));
}

// One statement after another on the connection: no type, Null or long text
// of an earlier row or statement shows in a later one.
void TestDb::smallResultsLeaveNothingBehind()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    // A marker that no case uses as data, so a Null cell and an empty text cell compare
    // differently.
    const QString null = QStringLiteral("<null>");
    const QString longText(300, u'长');
    struct Case {
        const char *sql;
        QList<QStringList> rows; // each cell as shown, null for Null
    };
    const QList<Case> cases = {
        {"select 1.5 as a, null as b, 'x' as c", {{"1.5", null, "x"}}},
        {"select null as a, :long as b union all select 'y', 'z'", {{null, longText}, {"y", "z"}}},
        {"select 7 as a, 8 as b, 9 as c, 10 as d", {{"7", "8", "9", "10"}}},
        {"select null as a, 'x' as b union all select 2.5, null", {{null, "x"}, {"2.5", null}}},
        {"select '' as a, null as b, :long as c", {{"", null, longText}}},
    };
    // A second pass makes each case also follow the last case of the previous pass, not only the
    // case listed before it.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case &c : cases) {
            Statement q(dm.connection, QString::fromUtf8(c.sql));
            // Only the SQL that contains a parameter gets :long bound.
            if (QByteArray(c.sql).contains(':'))
                q.bind(QStringLiteral("long"), longText);
            // The column count is known before the first step.
            QCOMPARE(q.columnCount(), c.rows[0].size());
            for (const QStringList &row : c.rows) {
                QVERIFY(q.step());
                for (int col = 0; col < q.columnCount(); ++col)
                    QCOMPARE(q.column(col).isNull() ? null : q.column(col).asString(), row[col]);
            }
            QVERIFY(!q.step());
        }
    }
}

// A streamed query's statement reads with the parameter it was opened with
// until its last row, whatever is set or summed meanwhile.
void TestDb::streamedRowsKeepTheirParameter()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    // One transaction around the 6000 inserts means a single commit instead of one per row.
    dm.connection.beginTrans();
    for (int i = 0; i < 6000; ++i)
        testExec(dm.connection, "insert into 流水记录 (编号, 会员卡号, 增减积分) values (:n, :c, 1)",
                 {{"n", QString::number(i)}, {"c", i % 2 ? "B0000001" : "A0000001"}});
    dm.connection.commitTrans();
    ListModel q(&dm.connection, QStringLiteral("q"));
    // In streamed mode, open reads only part of the result and the rest is fetched later.
    q.setStreamed(true);
    q.open("流水记录", "会员卡号 = :c", {{"c", "A0000001"}});
    QVERIFY(q.isFetching());
    // The total is known while rows are still being fetched.
    QCOMPARE(q.totalRowCount(), 3000);
    // Another statement with the same parameter name but a different value runs to its end in the
    // meantime.
    Statement other(dm.connection, "select * from 流水记录 where 会员卡号 = :c", {{"c", "B0000001"}});
    while (other.step())
        QCOMPARE(other.column("会员卡号").asString(), QStringLiteral("B0000001"));
    // The remaining rows must still match card A, the value given at open.
    q.fetchAll();
    QCOMPARE(q.rowCount(), 3000);
    const int card = q.columnIndex("会员卡号");
    for (int r = 0; r < q.rowCount(); ++r)
        QCOMPARE(q.text(r, card), QStringLiteral("A0000001"));
}

void TestDb::largeResultsReadBack()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    // Texts of odd lengths, so that some straddle the edges of the row storage.
    auto text = [](int i) { return QString(997 + i % 7, QChar(u'甲' + i % 50)) + QString::number(i); };
    dm.connection.beginTrans();
    for (int i = 0; i < 4000; ++i)
        testExec(dm.connection, "insert into 流水记录 (编号, 增减积分) values (:t, :p)", {{"t", text(i)}, {"p", i * 0.5}});
    dm.connection.commitTrans();
    ListModel &q = dm.ledgerList;
    // Non-streamed, so every row is loaded by open itself.
    q.setStreamed(false);
    // The last argument is the column list, so column 0 is 编号 and column 1 is 增减积分.
    q.open("流水记录", {}, {}, "编号, 增减积分");
    QCOMPARE(q.rowCount(), 4000);
    for (int i = 0; i < 4000; ++i) {
        QCOMPARE(q.text(i, 0), text(i));
        QCOMPARE(q.number(i, 1), i * 0.5);
    }
}

void TestDb::distinctValuesAsSelectDistinct()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    // The reference result, from the engine's own SELECT DISTINCT in the same order.
    auto viaDistinct = [&dm] {
        QStringList values;
        Statement q(dm.connection, "select distinct 增减原因 from 流水记录 order by 增减原因");
        while (q.step())
            values << q.column("增减原因").asString();
        return values;
    };
    // On an empty table the result is an empty list.
    QVERIFY(distinctValues(dm.connection, "流水记录", "增减原因").isEmpty());
    // Eight inserts: a duplicate 生日, a Null, an empty text, an apostrophe, and "a"/"A" differing
    // only in case.
    for (const QVariant &v : {QVariant("生日"), QVariant("散客"), QVariant("生日"), QVariant(), QVariant(""), QVariant("O'x"),
                              QVariant("a"), QVariant("A")})
        testExec(dm.connection, "insert into 流水记录 (增减原因) values (:r)", {{"r", v}});
    const QStringList values = distinctValues(dm.connection, "流水记录", "增减原因");
    QCOMPARE(values, viaDistinct());
    // Eight values less the duplicate 生日 gives 7. Null and empty text stay separate entries, and
    // "a" and "A" are both kept, so the distinction is case-sensitive.
    QCOMPARE(values.size(), 7);
}

void TestDb::engineErrorsInChinese_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("engineText");
    QTest::addColumn<int>("kind");
    // A null text stands for sqlite3_errstr(code), the engine's generic wording for that code.
    const auto row = [](const char *name, int code, const char *text, dberror::Kind kind) {
        QTest::newRow(name) << code << QString::fromUtf8(text ? text : sqlite3_errstr(code)) << int(kind);
    };
    using K = dberror::Kind;
    row("busy", SQLITE_BUSY, "database is locked", K::Busy);
    row("busy in recovery", SQLITE_BUSY_RECOVERY, nullptr, K::Busy);
    row("locked table", SQLITE_LOCKED, nullptr, K::Busy);
    row("read-only file", SQLITE_READONLY, nullptr, K::ReadOnly);
    // An extended code built on SQLITE_READONLY; it must classify the same way as the plain code.
    row("read-only folder", SQLITE_READONLY | (6 << 8), nullptr, K::ReadOnly);
    row("no permission", SQLITE_PERM, nullptr, K::ReadOnly);
    row("disk full", SQLITE_FULL, nullptr, K::DiskFull);
    row("malformed", SQLITE_CORRUPT, nullptr, K::Damaged);
    row("not a database", SQLITE_NOTADB, nullptr, K::Damaged);
    row("cannot open", SQLITE_CANTOPEN, nullptr, K::CannotOpen);
    row("cannot open the folder", SQLITE_CANTOPEN_ISDIR, nullptr, K::CannotOpen);
    row("constraint", SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: 会员卡信息.会员卡号", K::Constraint);
    // These SQLITE_ERROR rows are told apart only by the engine text: missing columns and tables
    // are Schema, while the syntax error below falls to Other.
    row("no such column", SQLITE_ERROR, "no such column: 生日.", K::Schema);
    row("no such table", SQLITE_ERROR, "no such table: 团队", K::Schema);
    row("no column named", SQLITE_ERROR, "table 操作员 has no column named 21", K::Schema);
    row("disk i/o", SQLITE_IOERR_WRITE, nullptr, K::Io);
    row("out of memory", SQLITE_NOMEM, nullptr, K::NoMemory);
    row("syntax", SQLITE_ERROR, "near \"selec\": syntax error", K::Other);
    row("interrupted", SQLITE_INTERRUPT, nullptr, K::Other);
}

// The operator reads a Chinese sentence alone, a general one for what has
// no sentence of its own; the engine's text reaches standard error.
void TestDb::engineErrorsInChinese()
{
    QFETCH(int, code);
    QFETCH(QString, engineText);
    QFETCH(int, kind);
    // Classification takes both the code and the engine text, since SQLITE_ERROR alone does not
    // decide the kind.
    QCOMPARE(int(dberror::kindOf(code, engineText)), kind);
    const DbError e = dberror::make(code, engineText);
    QCOMPARE(e.code(), code);
    // The operator's message is exactly the kind's sentence, with nothing of the engine text
    // appended.
    QCOMPARE(e.message(), dberror::sentence(dberror::Kind(kind)));
    QVERIFY2(chineseOnly(e.message()), qPrintable(e.message()));
    if (dberror::Kind(kind) == dberror::Kind::Other)
        QCOMPARE(e.message(), QStringLiteral("数据库操作失败。"));
    // The engine's words are kept unchanged in detail, which is where the log output comes from.
    QCOMPARE(e.detail(), engineText);

    // While these objects live, prompts are recorded instead of shown, and standard error is
    // collected.
    PromptRecorder prompts;
    StderrCapture err;
    ui::reportError(e);
    QCOMPARE(prompts.asked().size(), 1);
    QVERIFY2(chineseOnly(prompts.last().text), qPrintable(prompts.last().text));
    // The engine text must arrive in standard error as UTF-8 bytes.
    QVERIFY2(err.text().contains(engineText.toUtf8()), err.text().constData());
}

// Through the engine itself: the save's box and the general report show
// the sentence alone, and standard error the engine's words.
void TestDb::engineErrorsReachOnlyStandardError()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    PromptRecorder prompts;
    StderrCapture err;
    // 操作员 has columns "1" to "21", so column "22" fails and the save returns false after its own
    // prompt.
    QVERIFY(!saveStatements(dm, [&] { testExec(dm.connection, "insert into 操作员 (\"22\") values (1)"); }, {}));
    try {
        // An unknown column already fails when the statement is prepared in its constructor.
        Statement(dm.connection, "select 生日x from 会员卡信息");
        QFAIL("the statement ran");
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    try {
        Statement(dm.connection, "selec 1");
        QFAIL("the statement ran");
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    // An exception that is not a database error must also reach the operator as Chinese text and
    // be logged.
    ui::reportError(std::runtime_error("vector::_M_range_check"));
    // Four prompts: the save, the two statement errors, and the runtime_error.
    QCOMPARE(prompts.asked().size(), 4);
    for (const ui::MessageRequest &r : prompts.asked())
        QVERIFY2(chineseOnly(r.text), qPrintable(r.text));
    QCOMPARE(prompts.asked()[0].text, dberror::sentence(dberror::Kind::Schema));
    // The third prompt, from the syntax error, is the general report built around the generic
    // sentence.
    QCOMPARE(prompts.asked()[2].text, ui::errorReportText(QStringLiteral("数据库操作失败。")));
    const QByteArray logged = err.text();
    // Each underlying text, from the engine or from the exception, must show up in the log.
    for (const char *text : {"has no column named 22", "no such column: 生日x", "syntax error", "_M_range_check"})
        QVERIFY2(logged.contains(text), logged.constData());
}

void TestDb::damagedFileIsNamed()
{
    TestFolder folder;
    {
        // This inner scope ends the first DataModule so that the file is released before it is
        // overwritten.
        DataModule dm;
        dm.connectDatabase(TestFolder::kPassword);
        // 50 rows of 300-character text spread the table over more pages than the first.
        for (int i = 0; i < 50; ++i)
            testExec(dm.connection, "insert into 流水记录 (编号, 增减原因) values (:n, :r)",
                     {{"n", QString::number(i)}, {"r", QString(300, u'x')}});
    }
    // Scramble the last page.
    QFile f(folder.databasePath());
    QVERIFY(f.open(QIODevice::ReadWrite));
    // A file over 8192 bytes means the scrambled span near its end lies past the opening pages.
    QVERIFY(f.size() > 8192);
    QVERIFY(f.seek(f.size() - 2048));
    // 1024 filler bytes written 2048 bytes before the end.
    f.write(QByteArray(1024, '\x5a'));
    f.close();

    DataModule dm;
    // Opening still succeeds; the damage is only expected to surface when the pages are read.
    dm.connectDatabase(TestFolder::kPassword);
    try {
        Statement q(dm.connection, "select * from 流水记录");
        while (q.step()) {
        }
        QFAIL("the damaged page was read");
    } catch (const DbError &e) {
        // kindOf accepts the code alone here and must still name the file damaged.
        QCOMPARE(dberror::kindOf(e.code()), dberror::Kind::Damaged);
        QCOMPARE(e.message(), dberror::sentence(dberror::Kind::Damaged));
    }
}

void TestDb::statementBindsEachTypeAsItself_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("storage");
    QTest::addColumn<QString>("stored");
    QTest::newRow("int") << QVariant(1003) << "integer" << "1003";
    // 2 to the 40th is 1099511627776, which needs 64 bits.
    QTest::newRow("64-bit") << QVariant(qint64(1) << 40) << "integer" << "1099511627776";
    QTest::newRow("double") << QVariant(2.5) << "real" << "2.5";
    // A bound bool is stored as integer 1, unlike the "True" text a Boolean column reads back as.
    QTest::newRow("bool") << QVariant(true) << "integer" << "1";
    QTest::newRow("text") << QVariant(QStringLiteral("张三")) << "text" << "张三";
    // Bound dates and times become zero-padded text.
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << "text" << "2024-02-29";
    QTest::newRow("time") << QVariant(QTime(9, 5, 3)) << "text" << "09:05:03";
    QTest::newRow("null") << QVariant() << "null" << "";
}

// A value binds with its own SQLite type, so a card number given as an
// integer compares equal to the same number stored as text; a text is bound
// by copy and outlives the QString it came from.
void TestDb::statementBindsEachTypeAsItself()
{
    QFETCH(QVariant, value);
    QFETCH(QString, storage);
    QFETCH(QString, stored);
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    // :v appears twice and is bound once. typeof gives the storage class of the bound value, and
    // the cast gives its text.
    Statement s(dm.connection, QStringLiteral("select typeof(:v), cast(:v as text)"));
    s.bind(QStringLiteral("v"), value);
    QVERIFY(s.step());
    QCOMPARE(s.column(0).asString(), storage);
    QCOMPARE(s.column(1).asString(), stored);
    QVERIFY(!s.step());

    // The card number is inserted as the integer 1003.
    Statement(dm.connection, QStringLiteral("insert into 会员卡信息 (会员卡号) values (:c)"), {{"c", QVariant(1003)}}).exec();
    Statement find(dm.connection, QStringLiteral("select 会员卡号 from 会员卡信息 where 会员卡号 = :c"));
    // The text "1003" is built from "10" and "03" in a temporary that is gone before step, so a
    // match shows the bound text was copied.
    find.bind(QStringLiteral("c"), QString(QStringLiteral("10") + QString::number(3).rightJustified(2, u'0')));
    QVERIFY(find.step());
    QCOMPARE(find.column(QStringLiteral("会员卡号")).asString(), QStringLiteral("1003"));
    // Binding a name the SQL lacks throws, and so does reading an unknown column.
    QVERIFY_THROWS_EXCEPTION(DbError, find.bind(QStringLiteral("none"), 1));
    QVERIFY_THROWS_EXCEPTION(DbError, find.column(QStringLiteral("none")));
}

// Every save's transaction: gone out of scope uncommitted, nothing of it
// stays and the connection takes the next one; committed, it all stays.
void TestDb::transactionRollsBackUnlessCommitted()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    // Counts member rows on the same connection, so it sees both committed and uncommitted state.
    const auto count = [&] {
        Statement s(dm.connection, QStringLiteral("select count(*) from 会员卡信息"));
        s.step();
        return s.column(0).asFloat();
    };
    try {
        Transaction t(dm.connection);
        Statement(dm.connection, QStringLiteral("insert into 会员卡信息 (会员卡号) values ('1')")).exec();
        // This insert throws, so commit is never reached, and the Transaction's destructor rolls
        // back the first insert.
        Statement(dm.connection, QStringLiteral("insert into 没有的表 values (1)")).exec();
        t.commit();
        QFAIL("the statement should fail");
    } catch (const DbError &) {
    }
    // The failed transaction must not leave the connection inside a transaction.
    QVERIFY(!dm.connection.inTransaction());
    QCOMPARE(count(), 0.0);
    {
        // Leaving this scope without commit discards card '2'.
        Transaction t(dm.connection);
        Statement(dm.connection, QStringLiteral("insert into 会员卡信息 (会员卡号) values ('2')")).exec();
    }
    QCOMPARE(count(), 0.0);
    {
        Transaction t(dm.connection);
        Statement(dm.connection, QStringLiteral("insert into 会员卡信息 (会员卡号) values ('3')")).exec();
        // Only card '3' is committed, so the count becomes 1.
        t.commit();
    }
    QVERIFY(!dm.connection.inTransaction());
    QCOMPARE(count(), 1.0);
}

void TestDb::saveRollsBackEveryStatement()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    // The title every prompt is expected to carry.
    ui::setApplicationTitle(QStringLiteral("Zentavo酒店会员消费积分管理系统"));
    PromptRecorder prompts;
    bool successShown = false;
    // The third statement fails, so all three are rolled back and the success callback never runs.
    const bool saved = saveStatements(dm, 
        [&] {
            testExec(dm.connection, "insert into 会员卡信息 (会员卡号) values ('1')");
            testExec(dm.connection, "update 会员卡信息 set 积分 = 5");
            testExec(dm.connection, "insert into 没有的表 values (1)");
        },
        [&] { successShown = true; });
    QVERIFY(!saved);
    QVERIFY(!successShown);
    QVERIFY(!dm.connection.inTransaction());
    // One plain OK box carrying the title and the schema sentence, with no icon.
    QCOMPARE(prompts.asked().size(), 1);
    QCOMPARE(prompts.last().title, QStringLiteral("Zentavo酒店会员消费积分管理系统"));
    QCOMPARE(prompts.last().icon, ui::Icon::None);
    QCOMPARE(prompts.last().buttons, ui::Buttons::Ok);
    QCOMPARE(prompts.last().text, dberror::sentence(dberror::Kind::Schema));
    QCOMPARE(testValue(dm.connection, "select count(*) from 会员卡信息").asFloat(), 0.0);

    // A conversion error inside the statements rolls back the same way.
    QVERIFY(!saveStatements(dm, 
        [&] {
            testExec(dm.connection, "insert into 会员卡信息 (会员卡号) values ('2')");
            // A conversion error is shown with its own message, and the insert before it is rolled
            // back.
            throw ConvertError("“abc”不是有效的数值");
        },
        {}));
    QCOMPARE(prompts.last().text, QStringLiteral("“abc”不是有效的数值"));
    QCOMPARE(testValue(dm.connection, "select count(*) from 会员卡信息").asFloat(), 0.0);
}

void TestDb::successComesAfterCommit()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    PromptRecorder prompts;
    // A second connection on the same file checks what has actually been stored.
    Connection other;
    other.open({folder.databasePath(), TestFolder::kPassword});
    // Start values opposite to the expected ones, so a callback that never ran fails the checks.
    bool inTransactionAtMessage = true;
    double rowsSeenByOther = -1;
    QVERIFY(saveStatements(dm, [&] { testExec(dm.connection, "insert into 消费类别 values ('餐饮', 3)"); },
                       [&] {
                           inTransactionAtMessage = dm.connection.inTransaction();
                           // Stored when reported: another connection already sees the row.
                           rowsSeenByOther = testValue(other, "select count(*) from 消费类别").asFloat();
                       }));
    QVERIFY(!inTransactionAtMessage);
    QCOMPARE(rowsSeenByOther, 1.0);
    // saveStatements itself shows nothing on success; only the callback runs.
    QVERIFY(prompts.asked().isEmpty());
    QCOMPARE(testValue(other, "select 积分比例 from 消费类别").asFloat(), 3.0);

    // A commit that fails reports its error and never the success.
    other.exec("BEGIN");
    // BEGIN followed by a read leaves this connection holding a shared lock until COMMIT, so the
    // save's commit cannot get its write lock.
    testValue(other, "select count(*) from 消费类别"); // a read lock held until the end
    bool successShown = false;
    QVERIFY(!saveStatements(dm, [&] { testExec(dm.connection, "insert into 消费类别 values ('客房', 5)"); },
                        [&] { successShown = true; }));
    QVERIFY(!successShown);
    QCOMPARE(prompts.asked().size(), 1);
    // Compared with startsWith because the text may continue after the busy sentence.
    QVERIFY2(prompts.last().text.startsWith(dberror::sentence(dberror::Kind::Busy)), qPrintable(prompts.last().text));
    other.exec("COMMIT");
    // The failed save's row never landed, so the count stays at 1.
    QCOMPARE(testValue(other, "select count(*) from 消费类别").asFloat(), 1.0);
}

void TestDb::observersFollowReloads()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    for (const char *card : {"1001", "1002", "2001"})
        testExec(dm.connection, "insert into 流水记录 (会员卡号) values (:c)", {{"c", card}});

    // The named lists start closed.
    QVERIFY(!dm.ledgerList.isActive());

    // Two observers on one list must each receive every reset.
    Observer menuLog(dm.ledgerList), memberLog(dm.ledgerList);
    // Counts the notices sent before each reset.
    QSignalSpy about(&dm.ledgerList, &ListModel::aboutToReset);
    dm.ledgerList.open("流水记录", {}, {}, "会员卡号");
    QCOMPARE(menuLog.rows, QStringList({"1001", "1002", "2001"}));
    QCOMPARE(memberLog.rows, menuLog.rows);

    dm.ledgerList.open("流水记录", "会员卡号 = :c", {{"c", "1002"}}, "会员卡号");
    QCOMPARE(menuLog.rows, QStringList({"1002"}));
    QCOMPARE(memberLog.rows, menuLog.rows);
    // Each of the two opens sends at least one notice before resetting.
    QVERIFY(about.size() >= 2);

    // A reopen keeps the condition and its parameters.
    dm.ledgerList.reopen();
    QCOMPARE(memberLog.rows, QStringList({"1002"}));
}

void TestDb::closingConnectionClosesQueries()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    dm.membersList.open("会员卡信息");
    QVERIFY(dm.membersList.isActive());
    // The spy starts after open, so it counts only the reset caused by the close.
    QSignalSpy reset(&dm.membersList, &ListModel::reset);
    dm.connection.close();
    QVERIFY(!dm.membersList.isActive());
    // Closing the connection resets the open list exactly once.
    QCOMPARE(reset.size(), 1);
    // A list cannot be opened on a closed connection.
    QVERIFY_THROWS_EXCEPTION(DbError, dm.membersList.open("会员卡信息"));
}

void TestDb::lockKeepsReplacersOut()
{
    TestFolder folder;
    const QByteArray path = folder.databasePath().toLocal8Bit();
    {
        DataModule dm;
        dm.connectDatabase(TestFolder::kPassword);
        // A separate descriptor; flock locks belong to each open file description, so this one
        // competes with the connection's lock.
        const int fd = ::open(path.constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        // The open connection's lock blocks an exclusive lock from anyone else.
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), -1);
        // Readers such as the backup still share the file.
        QCOMPARE(::flock(fd, LOCK_SH | LOCK_NB), 0);
        ::close(fd);
    }
    // A program holding the file to itself keeps the connection out.
    const int fd = ::open(path.constData(), O_RDONLY);
    // Now the test itself holds the file exclusively.
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    DataModule dm;
    // The connection refuses to open while another holder has the file exclusively.
    QVERIFY_THROWS_EXCEPTION(DbError, dm.connectDatabase(TestFolder::kPassword));
    ::close(fd);
    // Closing the descriptor releases the lock, and the same DataModule now connects.
    dm.connectDatabase(TestFolder::kPassword);
    QVERIFY(dm.connection.isOpen());
}

void TestDb::exportCopyHoldsEveryRow()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    testExec(dm.connection, "insert into 会员卡信息 (会员卡号, 会员姓名) values (:c, :n)", {{"c", "1001"}, {"n", "张三"}});
    // The copy is written into the working database folder.
    const QString copy = folder.file("database/copy.mdb");
    dm.connection.exportCopy(copy);
    // The copy carries no group or other read/write bits.
    QCOMPARE(QFileInfo(copy).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFileDevice::Permissions());
    // An existing file is never overwritten.
    QVERIFY_THROWS_EXCEPTION(DbError, dm.connection.exportCopy(copy));
    QVERIFY(QFileInfo::exists(copy));

    Connection other;
    // The copy opens with the same password.
    other.open({copy, TestFolder::kPassword});
    QCOMPARE(testValue(other, "select 会员姓名 from 会员卡信息 where 会员卡号 = '1001'").asString(), QStringLiteral("张三"));
    // The built-in operator row was copied as well.
    QCOMPARE(testValue(other, "select count(*) from 操作员").asFloat(), 1.0);
}

// Generates main(), which creates the Qt application object and runs TestDb. The moc include is
// needed because a Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestDb)
#include "tst_db.moc"
