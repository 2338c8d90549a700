// The list windows' queries: rows that come in from the event loop after the
// first ones give the same list as a load of every row at once (cells, order,
// footers, export, printout), stay those of the open across saves, and keep
// their footers exact through removals; text columns sort in the locale's
// collation order.

#include "DeskFixture.h"
#include "HotelTestMain.h"
#include "TestSql.h"

#include "data/DataModule.h"
#include "db/Statement.h"
#include "grid/DataGrid.h"
#include "grid/ExportWriters.h"
#include "grid/GridPrint.h"
#include "members/AllMembersWindow.h"
#include "points/PointsHistoryWindow.h"
#include "points/ConsumptionRecordsWindow.h"
#include "text/DelphiText.h"

#include <QCollator>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

enum class List { Members, Ledger, Items };

struct ListKind {
    const char *table;
    ListModel DataModule::*query;
    QVector<GridColumn> (*columns)();
    int textColumn; // a grid column of texts with repeats, long ones among them
};

const ListKind &kind(List list)
{
    static const ListKind kinds[] = {
        {"会员卡信息", &DataModule::membersList, &AllMembersWindow::gridColumns, 7},
        {"流水记录", &DataModule::ledgerList, &PointsHistoryWindow::gridColumns, 5},
        {"消费记录", &DataModule::recordsList, &ConsumptionRecordsWindow::gridColumns, 5},
    };
    return kinds[static_cast<int>(list)];
}

// Rows for a list: names repeating with Nulls among them, texts of every
// length (some longer than 255 bytes, enough of them to fill several storage
// blocks), fractional amounts with Nulls, days and times.
void fill(DataModule *dm, List list, int rows)
{
    const QString values = QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
        "select printf('%010d', i), printf('C%05d', i % 997), "
        "case when i % 13 = 0 then null else substr('张三李四王五赵六钱七孙八', 1 + i % 6, 1 + i % 3) end, "
        "case when i % 500 = 7 then printf('%.*c', 300, 'x') || i else printf('项目%d', i % 31) || substr('abcdefghijklmnopqrstuvwxyz', 1, i % 27) end, "
        "case when i % 11 = 0 then null else (i % 200) * 0.1 - 3.3 end, "
        "printf('2024-%02d-%02d', 1 + i % 12, 1 + i % 28), printf('%02d:%02d:00', i % 24, i % 60) from n")
                               .arg(rows);
    QString sql;
    switch (list) {
    case List::Members:
        sql = QStringLiteral("insert into 会员卡信息 (身份证号, 会员卡号, 会员姓名, 地址, 积分, 起用日期, 手机, 口头挂失标志) "
                             "select v.*, 0 from (%1) v");
        break;
    case List::Ledger:
        sql = QStringLiteral("insert into 流水记录 (编号, 会员卡号, 会员姓名, 消费项目, 增减积分, 日期, 时间) %1");
        break;
    case List::Items:
        sql = QStringLiteral("insert into 消费记录 (编号, 会员卡号, 会员姓名, 消费项目, 消费金额, 日期, 时间) %1");
        break;
    }
    testExec(dm->connection, sql.arg(values));
    if (list == List::Ledger)
        testExec(dm->connection, QStringLiteral("update 流水记录 set 返现金 = 1.25 where rowid % 7 = 0"));
}

std::unique_ptr<DataGrid> gridOn(ListModel &q, const QVector<GridColumn> &columns)
{
    auto grid = std::make_unique<DataGrid>();
    grid->setColumns(columns);
    grid->setFooterVisible(true);
    grid->setList(&q);
    grid->resize(900, 400);
    grid->show();
    return grid;
}

// Every cell of a grid as it shows it, row by row, and its footer.
QStringList cells(const DataGrid &grid)
{
    QStringList out;
    const ListTableModel *m = grid.tableModel();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->text(r, c);
        out << row.join(u'|');
    }
    return out;
}

QStringList footers(const DataGrid &grid)
{
    QStringList out;
    for (int c = 0; c < grid.tableModel()->columnCount(); ++c)
        out << grid.footerText(c);
    return out;
}

QByteArray exported(const DataGrid &grid, const QString &path)
{
    writeExport(grid.rows(), ExportKind::Csv, path);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text layer of the printout, empty without pdftotext.
QString printed(const DataGrid &grid, const QString &pdf)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const int pages = printGrid(grid.rows(), memberListPrintSettings(), &printer);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        return QString::number(pages);
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::number(pages) + QString::fromUtf8(p.readAllStandardOutput());
}

// The order the grid sorted texts in before: a stable sort of the rows on
// the locale's collation keys.
std::vector<int> collationOrder(const QStringList &texts, const std::vector<bool> &nulls, bool descending)
{
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(false);
    std::vector<QCollatorSortKey> keys;
    for (int i = 0; i < texts.size(); ++i)
        keys.push_back(collator.sortKey(nulls[static_cast<size_t>(i)] ? QString() : texts[i]));
    std::vector<int> order(static_cast<size_t>(texts.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]);
        return descending ? c > 0 : c < 0;
    });
    return order;
}

} // namespace

class TestLists : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init() { setUpDesk(); }
    void cleanup() { tearDownDesk(); }

    void streamedListMatchesCompleteLoad_data();
    void streamedListMatchesCompleteLoad();
    void saveDuringLoadCommitsWhileTheListGoesOn_data();
    void saveDuringLoadCommitsWhileTheListGoesOn();
    void rowTakingTheNumberOfTheDeletedLastRow_data();
    void rowTakingTheNumberOfTheDeletedLastRow();
    void removalKeepsFootersExact();
    void footerTotalsOfEveryStatementShape_data();
    void footerTotalsOfEveryStatementShape();
    void textSortKeepsCollationOrder_data();
    void textSortKeepsCollationOrder();
};

void TestLists::streamedListMatchesCompleteLoad_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("rows");
    for (const auto &[name, list] : {std::pair{"members", List::Members}, {"ledger", List::Ledger}, {"items", List::Items}}) {
        QTest::addRow("%s, 12 rows", name) << static_cast<int>(list) << 12;
        QTest::addRow("%s, 7000 rows", name) << static_cast<int>(list) << 7000;
    }
}

void TestLists::streamedListMatchesCompleteLoad()
{
    QFETCH(int, list);
    QFETCH(int, rows);
    const ListKind &k = kind(static_cast<List>(list));
    fill(dm_, static_cast<List>(list), rows);
    const QString table = QString::fromUtf8(k.table);

    ListModel whole(&dm_->connection, QStringLiteral("whole"));
    whole.open(table);
    QVERIFY(!whole.isFetching());
    auto reference = gridOn(whole, k.columns());
    const QStringList wholeCells = cells(*reference);
    const QStringList wholeFooters = footers(*reference);
    QCOMPARE(wholeCells.size(), rows);

    ListModel &q = dm_->*k.query;
    QVERIFY(q.isStreamed());
    auto grid = gridOn(q, k.columns());
    const auto open = [&] {
        q.open(table);
        QCOMPARE(q.isFetching(), rows > 2048);
    };

    // The footers are those of every row from the first paint.
    open();
    QCOMPARE(footers(*grid), wholeFooters);
    QTRY_VERIFY(!q.isFetching());
    QCOMPARE(cells(*grid), wholeCells);
    QCOMPARE(footers(*grid), wholeFooters);

    // Export and print right after the open take every row.
    open();
    QCOMPARE(exported(*grid, folder_->file("s.csv")), exported(*reference, folder_->file("w.csv")));
    open();
    QCOMPARE(printed(*grid, folder_->file("s.pdf")), printed(*reference, folder_->file("w.pdf")));

    // A sort right after the open orders every row, as the complete list
    // sorts, once the list is complete.
    open();
    grid->tableModel()->sortBy(k.textColumn, false);
    reference->tableModel()->sortBy(k.textColumn, false);
    QTRY_VERIFY(!q.isFetching());
    QCOMPARE(cells(*grid), cells(*reference));
    QCOMPARE(footers(*grid), wholeFooters);

    // Find reaches the last row.
    testExec(QStringLiteral("update %1 set 会员卡号 = 'LAST' where rowid = (select max(rowid) from %1)")
                 .arg(QString::fromUtf8(k.table)));
    open();
    QVERIFY(grid->findNext(QStringLiteral("LAST"), 0, false));
    QCOMPARE(grid->currentIndex().row(), rows - 1);
}

void TestLists::footerTotalsOfEveryStatementShape_data()
{
    QTest::addColumn<QString>("condition");
    QTest::newRow("whole table") << "";
    QTest::newRow("condition with parameters") << "日期 >= :from and 日期 <= :to";
    QTest::newRow("capitals, or") << "会员姓名 IS NULL OR 日期 >= :from";
    QTest::newRow("amounts") << "增减积分 > 1 or 日期 >= :from";
    QTest::newRow("subquery") << "会员卡号 in (select 会员卡号 from 流水记录 where 日期 >= :from)";
}

// The footer of a list still coming in is the complete list's, whatever the
// shape of its statement.
void TestLists::footerTotalsOfEveryStatementShape()
{
    QFETCH(QString, condition);
    fill(dm_, List::Ledger, 7000);
    const auto prepare = [&](ListModel &q) {
        ListModel::Params params;
        if (condition.contains(QStringLiteral(":from")))
            params.emplace_back(QStringLiteral("from"), QStringLiteral("2024-03-01"));
        if (condition.contains(QStringLiteral(":to")))
            params.emplace_back(QStringLiteral("to"), QStringLiteral("2024-09-15"));
        q.open(QStringLiteral("流水记录"), condition, params);
    };
    ListModel whole(&dm_->connection, QStringLiteral("whole"));
    prepare(whole);
    QVERIFY(!whole.isFetching());
    ListModel &q = dm_->ledgerList;
    prepare(q);
    QVERIFY(q.isFetching());
    QCOMPARE(q.totalRowCount(), whole.rowCount());
    for (const QString &column : {QStringLiteral("返现金"), QStringLiteral("增减积分")})
        QCOMPARE(dtext::floatToText(q.columnTotal(q.columnIndex(column))),
                 dtext::floatToText(whole.columnTotal(whole.columnIndex(column))));
}

void TestLists::saveDuringLoadCommitsWhileTheListGoesOn_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("committed") << true;
    QTest::newRow("rolled back") << false;
}

// A save on the connection while the points log is still coming in commits
// at once, the list going on; the complete list holds the rows of its open
// as the table holds them when they are read (a row saved later is not
// among them), in order, and its footers are those of its rows.
void TestLists::saveDuringLoadCommitsWhileTheListGoesOn()
{
    QFETCH(bool, commit);
    const int rows = 6000;
    fill(dm_, List::Ledger, rows);
    ListModel whole(&dm_->connection, QStringLiteral("whole"));
    whole.open(QStringLiteral("流水记录"));
    auto reference = gridOn(whole, PointsHistoryWindow::gridColumns());
    const QStringList opened = cells(*reference);

    ListModel &q = dm_->ledgerList;
    auto grid = gridOn(q, PointsHistoryWindow::gridColumns());
    q.open(QStringLiteral("流水记录"));
    QVERIFY(q.isFetching());
    const int held = q.rowCount();
    {
        // The last row stays, so the new row takes a number after it.
        Transaction save(dm_->connection);
        Statement(dm_->connection, QStringLiteral("delete from 流水记录 where rowid % 2 = 0 and rowid < :n"))
            .bind(QStringLiteral("n"), rows)
            .exec();
        Statement(dm_->connection, QStringLiteral("insert into 流水记录 (编号, 增减积分) values ('9999999999', 1000)")).exec();
        if (commit)
            save.commit();
    }
    QVERIFY(q.isFetching());
    {
        Statement count(dm_->connection, QStringLiteral("select count(*) from 流水记录"));
        count.step();
        QCOMPARE(count.column(0).asFloat(), commit ? rows / 2 + 2.0 : double(rows));
    }

    QTRY_VERIFY(!q.isFetching());
    QVERIFY(q.isActive());
    QStringList expected;
    for (int i = 1; i <= rows; ++i)
        if (i <= held || !commit || i % 2 == 1 || i == rows)
            expected << opened.at(i - 1);
    QCOMPARE(cells(*grid), expected);
    const int points = q.columnIndex(QStringLiteral("增减积分"));
    ExactSum sum;
    for (int r = 0; r < q.rowCount(); ++r)
        if (!q.isNull(r, points))
            sum.add(q.number(r, points));
    QCOMPARE(grid->footerText(8), dtext::floatToText(sum.value()));
    QCOMPARE(grid->footerText(1), QString::number(expected.size()));
}

void TestLists::rowTakingTheNumberOfTheDeletedLastRow_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("committed") << true;
    QTest::newRow("rolled back") << false;
}

// The last row of the open deleted while the list loads, and a row saved
// next takes its number: the list ends as the table is then, and its footers
// match its rows.
void TestLists::rowTakingTheNumberOfTheDeletedLastRow()
{
    QFETCH(bool, commit);
    const int rows = 6000;
    fill(dm_, List::Items, rows);
    ListModel whole(&dm_->connection, QStringLiteral("whole"));
    whole.open(QStringLiteral("消费记录"));
    auto reference = gridOn(whole, ConsumptionRecordsWindow::gridColumns());
    QStringList expected = cells(*reference);

    ListModel &q = dm_->recordsList;
    auto grid = gridOn(q, ConsumptionRecordsWindow::gridColumns());
    q.open(QStringLiteral("消费记录"));
    QVERIFY(q.isFetching());
    {
        Transaction save(dm_->connection);
        Statement(dm_->connection, QStringLiteral("delete from 消费记录 where rowid = :n")).bind(QStringLiteral("n"), rows).exec();
        Statement(dm_->connection, QStringLiteral("insert into 消费记录 (编号, 消费金额) values ('9999999999', 1000)")).exec();
        Statement last(dm_->connection, QStringLiteral("select max(rowid) from 消费记录"));
        QVERIFY(last.step());
        QCOMPARE(last.column(0).asFloat(), double(rows));
        if (commit)
            save.commit();
    }
    if (commit) {
        whole.open(QStringLiteral("消费记录"));
        QTRY_VERIFY(!whole.isFetching());
        expected = cells(*reference);
    }
    QTRY_VERIFY(!q.isFetching());
    QCOMPARE(cells(*grid), expected);
    const int amount = q.columnIndex(QStringLiteral("消费金额"));
    ExactSum sum;
    for (int r = 0; r < q.rowCount(); ++r)
        if (!q.isNull(r, amount))
            sum.add(q.number(r, amount));
    QCOMPARE(grid->footerText(6), dtext::floatToText(sum.value()));
    QCOMPARE(grid->footerText(1), QString::number(expected.size()));
}

// Rows taken out of a list (a reversal takes its row out of the points log)
// leave footers that match the rows left, also when the sums came from the
// engine while rows were still coming in.
void TestLists::removalKeepsFootersExact()
{
    fill(dm_, List::Ledger, 5000);
    ListModel &q = dm_->ledgerList;
    auto grid = gridOn(q, PointsHistoryWindow::gridColumns());
    q.open(QStringLiteral("流水记录"));
    QVERIFY(q.isFetching());
    const int points = q.columnIndex(QStringLiteral("增减积分"));
    const QString first = grid->footerText(8);
    grid->tableModel()->sortBy(8, false);
    const auto footersMatchRows = [&] {
        ExactSum sum;
        for (int r = 0; r < q.rowCount(); ++r)
            if (!q.isNull(r, points))
                sum.add(q.number(r, points));
        QCOMPARE(grid->footerText(8), dtext::floatToText(sum.value()));
        QCOMPARE(grid->footerText(1), QString::number(q.rowCount()));
    };
    // Taken out while the rest is still coming in.
    q.removeRow(0);
    q.removeRow(1234);
    QVERIFY(q.isFetching());
    QCOMPARE(grid->footerText(1), QStringLiteral("4998"));
    QTRY_VERIFY(!q.isFetching());
    footersMatchRows();
    for (const int row : {4997, 2047, 2048}) {
        q.removeRow(row);
        footersMatchRows();
    }
    QCOMPARE(q.rowCount(), 4995);
    QVERIFY(first != grid->footerText(8));
}

void TestLists::textSortKeepsCollationOrder_data()
{
    QTest::addColumn<bool>("descending");
    QTest::newRow("ascending") << false;
    QTest::newRow("descending") << true;
}

// Names that collate alike or near: case, widths, accents composed and
// decomposed, digits, spaces, Han characters of one reading, repeats, empty
// and Null, long texts; the grid orders them as the collation keys did, ties
// in their loaded order.
void TestLists::textSortKeepsCollationOrder()
{
    QFETCH(bool, descending);
    const QStringList names = {
        "b", "a", "A", "Ａ", "a ", " a", "-a", "10", "9", "张三", "章三", "张", "张三", "李四", "é", "e\u0301",
        "E", "e", "ß", "ss", "Æ", "ae", "Zhang", "zhang", "𠀀", "\t", "", "张三", "Ⅳ", "IV", QString(300, u'长') + "b",
        QString(300, u'长') + "a", "a", "李四", "",
    };
    std::vector<bool> nulls(names.size(), false);
    nulls[5] = nulls[26] = true; // two Nulls among them
    for (int i = 0; i < names.size(); ++i)
        testExec(QStringLiteral("insert into 会员卡信息 (会员卡号, 会员姓名, 积分) values (:c, :n, 0)"),
                 {{"c", QString::number(i)}, {"n", nulls[size_t(i)] ? QVariant() : QVariant(names[i])}});

    ListModel &q = dm_->membersList;
    auto grid = gridOn(q, AllMembersWindow::gridColumns());
    q.open(QStringLiteral("会员卡信息"));
    grid->tableModel()->sortBy(1, false);
    if (descending)
        grid->tableModel()->sortBy(1, false);
    QStringList shown, expected;
    for (int r = 0; r < q.rowCount(); ++r)
        shown << grid->tableModel()->text(r, 0);
    for (const int i : collationOrder(names, nulls, descending))
        expected << QString::number(i);
    QCOMPARE(shown, expected);
}

HOTEL_TEST_MAIN(TestLists)
#include "tst_lists.moc"
