// The import of member files from Excel workbooks, and the workbook reader.
// Most workbooks here are written by xlwt (python3-xlwt), a writer that is
// not ours, so the reader is checked against files it did not shape itself.

#include "TestSql.h"
#include "HotelTestMain.h"
#include "PromptRecorder.h"
#include "TestFolder.h"

#include "core/Error.h"
#include "data/DataModule.h"
#include "xls/Biff8Writer.h"
#include "members/ExcelSheet.h"
#include "members/ImportMembersDialog.h"
#include "core/Clock.h"
#include "ui/FileDialogs.h"
#include "ui_ImportMembersDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using ui::Buttons;
using ui::Icon;
using ui::MessageRequest;

namespace {

using Row = QVariantList;

// Holds one worksheet for writeWithXlwt: rows run top to bottom, and each Row's cells run left to
// right.
struct SheetData {
    QString name;
    QList<Row> rows;
};

// Writes a workbook with xlwt. Cells: QString, int, double, QDate (a date
// cell), QDateTime (a date-and-time cell), or null (no cell).
bool writeWithXlwt(const QString &path, const QList<SheetData> &sheets, QString *error)
{
    // The script reads the whole job from stdin. A JSON null cell is skipped, an object with
    // "date" is written with a yyyy-mm-dd format, any other object is read as "datetime" with a
    // time format, and numbers and texts are written as they are.
    static const char *script = R"(
import datetime, json, sys
import xlwt
job = json.load(sys.stdin)
book = xlwt.Workbook(encoding='utf-8')
day = xlwt.easyxf(num_format_str='yyyy-mm-dd')
moment = xlwt.easyxf(num_format_str='yyyy-mm-dd hh:mm:ss')
for sheet in job['sheets']:
    ws = book.add_sheet(sheet['name'])
    for r, row in enumerate(sheet['rows']):
        for c, v in enumerate(row):
            if v is None:
                continue
            if isinstance(v, dict) and 'date' in v:
                ws.write(r, c, datetime.datetime.strptime(v['date'], '%Y-%m-%d'), day)
            elif isinstance(v, dict):
                ws.write(r, c, datetime.datetime.strptime(v['datetime'], '%Y-%m-%d %H:%M:%S'), moment)
            else:
                ws.write(r, c, v)
book.save(job['path'])
)";
    QJsonArray jsonSheets;
    for (const SheetData &s : sheets) {
        QJsonArray rows;
        for (const Row &row : s.rows) {
            QJsonArray cells;
            for (const QVariant &v : row) {
                // Dates and times become objects the script recognises: QDate(1980, 3, 7) gives
                // {"date": "1980-03-07"}. Int and Double become JSON numbers, so the cell is
                // numeric. Anything else becomes text, so "30" stays a text cell, and a null
                // QVariant becomes JSON null, which leaves no cell.
                switch (v.typeId()) {
                case QMetaType::QDate:
                    cells.append(QJsonObject{{"date", v.toDate().toString(Qt::ISODate)}});
                    break;
                case QMetaType::QDateTime:
                    cells.append(QJsonObject{{"datetime", v.toDateTime().toString("yyyy-MM-dd HH:mm:ss")}});
                    break;
                case QMetaType::Int:
                    cells.append(v.toInt());
                    break;
                case QMetaType::Double:
                    cells.append(v.toDouble());
                    break;
                default:
                    cells.append(v.isNull() ? QJsonValue() : QJsonValue(v.toString()));
                }
            }
            rows.append(cells);
        }
        jsonSheets.append(QJsonObject{{"name", s.name}, {"rows", rows}});
    }
    // Only the JSON is passed, on stdin; the output path travels inside it.
    const QByteArray input = QJsonDocument(QJsonObject{{"path", path}, {"sheets", jsonSheets}}).toJson();

    // The system's interpreter is the one that has the Debian package.
    const QString python = QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                                 : QStandardPaths::findExecutable("python3");
    QProcess p;
    p.start(python, {"-c", QString::fromUtf8(script)});
    p.write(input);
    // Closing the write channel gives the script end of input, which json.load needs before it
    // returns.
    p.closeWriteChannel();
    // The script gets 60000 ms. A timeout, a crash or a non-zero exit, such as when xlwt cannot be
    // imported, returns false with the script's standard error in *error.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("xlwt (python3-xlwt) failed: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

// This is a macro rather than a function because QFAIL returns from the function it is written in,
// here the test itself. do { } while (0) makes it a single statement after an if.
#define WRITE_XLS(path, sheets)                                                                                        \
    do {                                                                                                               \
        QString xlwtError;                                                                                             \
        if (!writeWithXlwt(path, sheets, &xlwtError))                                                                  \
            QFAIL(qPrintable(xlwtError));                                                                              \
    } while (0)

// The sheet's own column order differs from the table's and has a column
// the import ignores.
const Row kHeader = {"会员姓名", "会员卡号", "备注", "性别", "职业", "身份证号", "会员生日",
                     "积分",     "地址",     "固定电话", "起用日期", "手机"};

// A member row in kHeader's order.
Row member(const QVariant &card, const QVariant &name, const QVariant &birthday, const QVariant &points,
           const QVariant &start = {}, const QVariant &mobile = {})
{
    // Cells go to kHeader's positions: name at 0, card at 1, gender 男 at 3, birthday at 6, points
    // at 7, start date at 10 and mobile at 11. The rest stay null, and tests fill them by index,
    // such as the ID at 5 or the address at 8.
    return {name, card, QVariant(), QStringLiteral("男"), QVariant(), QVariant(), birthday, points,
            QVariant(), QVariant(), start, mobile};
}

// A row of kHeader's order less the named columns.
Row without(const Row &row, const QStringList &columns)
{
    // Cells are matched to kHeader by position, so the row must be no longer than kHeader.
    // without(kHeader, {"积分", "手机"}) leaves ten headers, and the same call on a member row drops
    // the two matching cells.
    Row kept;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (!columns.contains(kHeader.at(i).toString()))
            kept << row.at(i);
    }
    return kept;
}

QStringList memberRow(const QString &card)
{
    // Only the first row with that card is read. The result is empty when there is none; otherwise
    // it holds fifteen texts in the fixed order below, which tests compare whole or by index, such
    // as 5 for the birthday and 6 for the month-day.
    Statement s(dataModule->connection, "select * from 会员卡信息 where 会员卡号 = :c", {{"c", card}});
    QStringList values;
    if (!s.step())
        return values;
    for (const char *f : {"会员卡号", "会员姓名", "性别", "职业", "身份证号", "会员生日", "生日", "地址", "固定电话", "手机",
                          "起用日期", "积分", "引荐人卡号", "引荐人姓名", "口头挂失标志"})
        values << s.column(QString::fromUtf8(f)).asString();
    return values;
}

int count(const QString &table)
{
    // The count arrives through asFloat and is truncated to int. The table name is put straight
    // into the SQL.
    return static_cast<int>(testValue(QStringLiteral("select count(*) from %1").arg(table)).asFloat());
}

void addMember(const QString &card, const QString &birthday)
{
    // Sets only the card, the name 赵六 and the birthday.
    testExec("insert into 会员卡信息 (会员卡号, 会员姓名, 会员生日) values (:c, '赵六', :b)",
             {{"c", card}, {"b", birthday}});
}

MessageRequest plain(const QString &text)
{
    // Builds the form that failure messages take in these tests: the application title, no icon
    // and only an Ok button.
    return {text, ui::applicationTitle(), Icon::None, Buttons::Ok};
}

// Every row of 会员卡信息 with every column, in the order stored.
QStringList tableDump()
{
    // Nulls are written as <null> so a null differs from an empty text, and rows come in rowid
    // order. Two dumps are therefore equal only when no value, row or order changed.
    Statement s(dataModule->connection, "select * from 会员卡信息 order by rowid");
    QStringList rows;
    while (s.step()) {
        QStringList values;
        for (int c = 0; c < s.columnCount(); ++c)
            values << (s.column(c).isNull() ? QStringLiteral("<null>") : s.column(c).asString());
        rows << values.join(u'|');
    }
    return rows;
}

// Makes the same choice as writeWithXlwt, here for readWithXlrd.
QString pythonWithPackages()
{
    // The system's interpreter is the one that has the Debian packages.
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                 : QStandardPaths::findExecutable("python3");
}

// The eleven columns of every data row that is not blank, as python3-xlrd
// reads them, each turned into text by the import's rules: whole numbers
// without a fraction, other numbers with 15 significant digits, days as
// short dates, Booleans as TRUE/FALSE. An empty cell is null.
bool readWithXlrd(const QString &path, const QString &sheet, QList<QVariantList> *rows, QString *error)
{
    // The sheet is found by name regardless of case; a missing sheet raises an error, and the
    // script fails. Whole numbers below 1e15 become integers (13812345678.0 gives "13812345678"),
    // other numbers use %.15g (12.5 stays "12.5"), and dates become y-m-d without padding
    // (1980-03-07 gives "1980-3-7"). Cells past a row's end are None, and rows whose cells are all
    // None or empty are dropped.
    static const char *script = R"(
import json, sys
import xlrd
job = json.load(sys.stdin)
book = xlrd.open_workbook(job['path'])
sh = [s for s in book.sheets() if s.name.lower() == job['sheet'].lower()][0]
def text(c):
    if c is None or c.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return None
    if c.ctype == xlrd.XL_CELL_TEXT:
        return c.value
    if c.ctype == xlrd.XL_CELL_NUMBER:
        v = c.value
        return str(int(v)) if v == int(v) and abs(v) < 1e15 else '%.15g' % v
    if c.ctype == xlrd.XL_CELL_DATE:
        y, m, d = xlrd.xldate_as_tuple(c.value, book.datemode)[:3]
        return '%d-%d-%d' % (y, m, d)
    if c.ctype == xlrd.XL_CELL_BOOLEAN:
        return 'TRUE' if c.value else 'FALSE'
    raise ValueError('cell type %d' % c.ctype)
head = [text(c) for c in sh.row(0)]
index = [[i for i, h in enumerate(head) if h is not None and h.lower() == n.lower()][0] for n in job['columns']]
rows = []
for r in range(1, sh.nrows):
    values = [text(sh.cell(r, i)) if i < sh.row_len(r) else None for i in index]
    if any(v not in (None, '') for v in values):
        rows.append(values)
json.dump(rows, sys.stdout)
)";
    // The columns asked for are the import's own, in the order columns() gives, so each result row
    // lines up with storedSince's.
    const QJsonObject job{{"path", path}, {"sheet", sheet}, {"columns", QJsonArray::fromStringList(ImportMembersDialog::columns())}};
    QProcess p;
    p.start(pythonWithPackages(), {"-c", QString::fromUtf8(script)});
    p.write(QJsonDocument(job).toJson());
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("xlrd (python3-xlrd) failed: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    // Each JSON array becomes one row, and JSON nulls become null QVariants.
    for (const QJsonValue &row : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
        rows->append(row.toArray().toVariantList());
    return true;
}

// The eleven columns of the members stored after row `afterRow`, as text.
QList<QStringList> storedSince(qint64 afterRow)
{
    // The rowid is bound as a double, which holds every integer up to 2^53 exactly. Rows come in
    // rowid order.
    Statement s(dataModule->connection, "select * from 会员卡信息 where rowid > :r order by rowid",
                {{"r", double(afterRow)}});
    QList<QStringList> rows;
    while (s.step()) {
        QStringList values;
        for (const QString &c : ImportMembersDialog::columns())
            values << s.column(c).asString();
        rows << values;
    }
    return rows;
}

qint64 lastRowid()
{
    // coalesce turns an empty table's null into 0, so storedSince(0) then returns every row.
    return qint64(testValue("select coalesce(max(rowid), 0) from 会员卡信息").asFloat());
}

void addRetiredCard(const QString &oldCard, const QString &newCard)
{
    // Records a loss moving oldCard to newCard and adds a member holding newCard. oldCard is then
    // retired while newCard is in use.
    testExec("insert into 挂失记录 (旧卡号, 新卡号, 会员姓名, 原有积分) values (:o, :n, '孙换卡', 10)",
             {{"o", oldCard}, {"n", newCard}});
    addMember(newCard, "1970-1-1");
}

// The prompt a successful import shows, compared whole: text, title, icon and buttons.
const MessageRequest kSuccess{"从EXCEL批量导入会员档案成功!", "提示", Icon::Information, Buttons::Ok};

} // namespace

// Each test function gets a fresh folder, database, dialog and recorder from init. cleanup deletes
// them in the reverse order of their creation.
class TestImport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showingAndBrowsing();
    void importsEveryRowAndDatesEveryMember();
    void datePassReachesRowidsPast32Bits();
    void refusedBeforeReading_data();
    void refusedBeforeReading();
    void failureRollsBackEverything_data();
    void failureRollsBackEverything();
    void workbooksOfOtherWriters_data();
    void workbooksOfOtherWriters();
    void formulaResultsAndLongNumbers();
    void importsOwnWriterWorkbook();
    void deliveredTemplate();

private:
    void import(const QString &path, const QString &sheet);

    TestFolder *folder_ = nullptr;
    DataModule *dm_ = nullptr;
    ImportMembersDialog *dialog_ = nullptr;
    PromptRecorder *prompts_ = nullptr;
};

void TestImport::init()
{
    // The clock is fixed at 2026-12-15 10:00. That is why the tests expect 2026-12-15 wherever a
    // date was empty, and 12-15 as its month-day.
    appclock::setNowForTests(QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0)));
    folder_ = new TestFolder;
    dm_ = new DataModule;
    dm_->connectDatabase(TestFolder::kPassword);
    dialog_ = new ImportMembersDialog;
    // The global importMembersDialog is pointed at the dialog under test.
    importMembersDialog = dialog_;
    prompts_ = new PromptRecorder;
    // Showing the dialog runs its per-showing reset of the boxes, which showingAndBrowsing checks.
    dialog_->show();
}

void TestImport::cleanup()
{
    ui::setFileDialogHandler({});
    delete prompts_;
    delete dialog_;
    delete dm_;
    delete folder_;
    appclock::setNowForTests({});
}

// Types into both boxes and presses the button, so the dialog's own trimming and checks run as
// they would for a user.
void TestImport::import(const QString &path, const QString &sheet)
{
    dialog_->ui->pathEdit->setText(path);
    dialog_->ui->sheetEdit->setText(sheet);
    dialog_->ui->importButton->click();
}

void TestImport::showingAndBrowsing()
{
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("导入会员档案"));
    QVERIFY(!(dialog_->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(dialog_->windowFlags() & Qt::WindowCloseButtonHint);

    // Each showing starts afresh.
    dialog_->ui->pathEdit->setText("/old.xls");
    dialog_->ui->sheetEdit->setText("Sheet9");
    dialog_->ui->sheetEdit->setFocus();
    dialog_->hide();
    dialog_->show();
    // After hide and show, the path is empty, the sheet is back to sheet1 and focus is on the path
    // box, even though the sheet box had focus before.
    QCOMPARE(dialog_->ui->pathEdit->text(), QString());
    QCOMPARE(dialog_->ui->sheetEdit->text(), QStringLiteral("sheet1"));
    QCOMPARE(dialog_->focusWidget(), dialog_->ui->pathEdit);

    QList<ui::FileDialogRequest> asked;
    ui::FileDialogResult answer;
    ui::setFileDialogHandler([&](const ui::FileDialogRequest &r) {
        asked << r;
        return answer;
    });
    dialog_->ui->pathEdit->setText("keep");
    // A cancelled browse (first field false) leaves the path as typed. The request is an open, not
    // a save, with the title and filter checked below.
    answer = {false, QString(), 1};
    dialog_->ui->browseButton->click();
    QCOMPARE(dialog_->ui->pathEdit->text(), QStringLiteral("keep"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).save, false);
    QCOMPARE(asked.at(0).title, QStringLiteral("请选择相应的Excel文件"));
    QCOMPARE(asked.at(0).filter, QStringLiteral("Excel(*.xls)|*.xls"));

    // An accepted browse copies the chosen name into the path box unchanged, spaces included.
    answer = {true, QStringLiteral("/data/会员 2026.xls"), 1};
    dialog_->ui->browseButton->click();
    QCOMPARE(dialog_->ui->pathEdit->text(), QStringLiteral("/data/会员 2026.xls"));
    // The next browse starts from the file chosen.
    dialog_->ui->browseButton->click();
    QCOMPARE(asked.last().fileName, QStringLiteral("/data/会员 2026.xls"));

    // Closing hides the dialog, and none of these steps showed any prompt.
    dialog_->ui->closeButton->click();
    QVERIFY(!dialog_->isVisible());
    QVERIFY(prompts_->asked().isEmpty());
}

// Three members are on file before the import. The import reads the second sheet, matched to the
// empty box's sheet1 regardless of case, and stores three rows while skipping the all-null one.
// That gives six rows, and no team is made.
void TestImport::importsEveryRowAndDatesEveryMember()
{
    // A member on file before the import: the date pass covers it too.
    addMember("E001", "1975-6-9");
    // Two members under one number, from before numbers were checked: each
    // keeps its own dates.
    addMember("E002", "1980-1-1");
    addMember("E002", "1990-2-2");

    const QString path = folder_->file("会员 档案.xls");
    Row full = {"张三", "A001", "VIP", "男", "厨师", "330102198003070012", QDate(1980, 3, 7),
                12.5, "杭州市西湖区文三路1号", "0571-88886666", "2020-1-2", 13812345678.0};
    WRITE_XLS(path, (QList<SheetData>{
                        {"说明", {{"这里不是会员"}}},
                        {"Sheet1",
                         {kHeader, full,
                          // A card typed as a number, texts that are not trimmed, points as text.
                          member(1001, "李四 ", "1990-12-1", "30"),
                          Row(kHeader.size()),
                          // No birthday, no points, a start date with a time of day.
                          member("C-003", "王五", QVariant(), QVariant(), QDateTime(QDate(2021, 5, 6), QTime(8, 30)))}},
                    }));

    // Blanks around the path are dropped; an empty sheet box means "sheet1".
    import("  " + path + " ", "");

    // On success the dialog hides and the sheet box shows sheet1 again.
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kSuccess});
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->ui->sheetEdit->text(), QStringLiteral("sheet1"));
    QCOMPARE(count("会员卡信息"), 6);
    QCOMPARE(count("团队"), 0);

    // A001 keeps every value: the date cell becomes 1980-3-7 with month-day 3-7, 12.5 points stay
    // 12.5, and the mobile 13812345678.0 is stored without a fraction.
    QCOMPARE(memberRow("A001"), (QStringList{"A001", "张三", "男", "厨师", "330102198003070012", "1980-3-7", "3-7",
                                             "杭州市西湖区文三路1号", "0571-88886666", "13812345678", "2020-1-2",
                                             "12.5", "", "", "False"}));
    // Card 1001, written as a number cell, is stored as "1001". The name keeps its trailing space,
    // and the empty start date becomes the clock's 2026-12-15.
    QCOMPARE(memberRow("1001"), (QStringList{"1001", "李四 ", "男", "", "", "1990-12-1", "12-1", "", "", "",
                                             "2026-12-15", "30", "", "", "False"}));
    // With no birthday, the clock's date 2026-12-15 is used, with month-day 12-15. No points give
    // 0, and the start time 8:30 is dropped, leaving 2021-5-6.
    QCOMPARE(memberRow("C-003"), (QStringList{"C-003", "王五", "男", "", "", "2026-12-15", "12-15", "", "", "",
                                              "2021-5-6", "0", "", "", "False"}));
    // E001, on file before the import, gets the clock date as its start date and 6-9 derived from
    // its birthday 1975-6-9.
    QCOMPARE(memberRow("E001"), (QStringList{"E001", "赵六", "", "", "", "1975-6-9", "6-9", "", "", "",
                                             "2026-12-15", "0", "", "", "False"}));
    QStringList twins;
    Statement s(dm_->connection, "select 会员生日, 生日 from 会员卡信息 where 会员卡号 = 'E002' order by rowid");
    while (s.step())
        twins << s.column("会员生日").asString() + " " + s.column("生日").asString();
    // Rows are read in rowid order, so each E002 twin's month-day can be checked against its own
    // birthday.
    QCOMPARE(twins, (QStringList{"1980-1-1 1-1", "1990-2-2 2-2"}));
}

void TestImport::datePassReachesRowidsPast32Bits()
{
    // 3000000000 lies past 2147483647, the largest signed 32-bit value, so the date pass must
    // handle wider rowids to reach this member.
    testExec("insert into 会员卡信息 (rowid, 会员卡号, 会员姓名, 会员生日) "
             "values (3000000000, 'E009', '赵六', '1975-6-9')");
    const QString path = folder_->file("会员档案.xls");
    // A sheet with only the header imports nothing, yet the date pass still fills E009's start
    // date and month-day.
    WRITE_XLS(path, (QList<SheetData>{{"sheet1", {kHeader}}}));

    import(path, "sheet1");

    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kSuccess});
    QCOMPARE(memberRow("E009"), (QStringList{"E009", "赵六", "", "", "", "1975-6-9", "6-9", "", "", "",
                                             "2026-12-15", "0", "", "", "False"}));
}

void TestImport::refusedBeforeReading_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<MessageRequest>("asked");
    QTest::addColumn<QString>("focused");

    // noPath covers both an empty and a blank path, since the path is trimmed before the check. A
    // bracket in either box is refused with the bracket message.
    const MessageRequest noPath{"请正确选择相关EXCEL文件的路径！", "警告", Icon::Warning, Buttons::Ok};
    const MessageRequest bracket{"文件路径和工作表名称中不能有方括号“[”或“]”！", "警告", Icon::Warning, Buttons::Ok};
    QTest::newRow("empty path") << "" << "sheet1" << noPath << "pathEdit";
    QTest::newRow("blank path") << "  \t " << "sheet1" << noPath << "pathEdit";
    QTest::newRow("bracket in path") << "/tmp/[会员].xls" << "sheet1" << bracket << "pathEdit";
    QTest::newRow("bracket in sheet") << "/tmp/会员.xls" << "sheet1]" << bracket << "sheetEdit";
}

void TestImport::refusedBeforeReading()
{
    QFETCH(QString, path);
    QFETCH(QString, sheet);
    QFETCH(MessageRequest, asked);
    QFETCH(QString, focused);

    // Focus is put on the import button first, so the focused check shows the refusal moved focus
    // to the box at fault.
    dialog_->ui->importButton->setFocus();
    import(path, sheet);
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{asked});
    QCOMPARE(dialog_->focusWidget()->objectName(), focused);
    QVERIFY(dialog_->isVisible());
    // The path box keeps the text as typed, untrimmed, and nothing reaches the table.
    QCOMPARE(dialog_->ui->pathEdit->text(), path);
    QCOMPARE(count("会员卡信息"), 0);
}

void TestImport::failureRollsBackEverything_data()
{
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("error"); // %1: the workbook's path

    // The sheet's row numbers count the header as row 1, so B002, the second data row, is row 3.
    // "missing sheet" and "blank sheet name" reuse the good workbook, and the message quotes the
    // sheet name unchanged, blanks included.
    QTest::newRow("missing columns") << "no points or mobile" << "sheet1"
                                     << "工作表“Sheet1”的第一行没有列：积分、手机。";
    QTest::newRow("missing sheet") << "good" << "会员" << "EXCEL文件“%1”中没有名为“会员”的工作表。";
    QTest::newRow("blank sheet name") << "good" << "  " << "EXCEL文件“%1”中没有名为“  ”的工作表。";
    QTest::newRow("not a workbook") << "text" << "sheet1"
                                    << "文件“%1”不是有效的EXCEL文件（Excel 97-2003 工作簿 *.xls）。";
    QTest::newRow("empty file") << "empty" << "sheet1"
                                << "文件“%1”不是有效的EXCEL文件（Excel 97-2003 工作簿 *.xls）。";
    QTest::newRow("missing file") << "none" << "sheet1" << "找不到文件“%1”。";
    QTest::newRow("points not a number") << "points in words" << "sheet1" << "第3行的积分“十二”不是有效的数值。";
    QTest::newRow("bad birthday in sheet") << "bad birthday" << "sheet1" << "第3行的会员生日“1990/1/1”不是有效的日期。";
    // Here both sheet rows are valid, and the failure comes from a birthday already on file, so
    // the message names the bad value and no row.
    QTest::newRow("bad birthday on file") << "good, bad member on file" << "sheet1"
                                          << "'生日不详' is not a valid date";
}

void TestImport::failureRollsBackEverything()
{
    QFETCH(QString, workbook);
    QFETCH(QString, sheet);
    QFETCH(QString, error);

    // The date pass would give this member a start date and a month-day.
    addMember("E001", "1975-6-9");
    // before is taken ahead of the import, to compare after the rollback.
    const QStringList before = memberRow("E001");

    const QString path = folder_->file("导入.xls");
    const Row good = member("B001", "钱七", QDate(1985, 1, 2), 5);
    // Each kind writes its own file at path. In the good workbook, B002 has valid points of 1.5,
    // while "points in words" and "bad birthday" give B002 a bad value. "text" writes
    // tab-separated text, "empty" leaves a zero-byte file, and "none" writes nothing, leaving the
    // file missing.
    if (workbook == "no points or mobile") {
        WRITE_XLS(path, (QList<SheetData>{{"Sheet1", {without(kHeader, {"积分", "手机"}), without(good, {"积分", "手机"})}}}));
    } else if (workbook.startsWith("good")) {
        WRITE_XLS(path, (QList<SheetData>{{"Sheet1", {kHeader, good, member("B002", "孙八", "1991-2-3", 1.5)}}}));
        if (workbook.endsWith("on file"))
            addMember("E002", "生日不详");
    } else if (workbook == "points in words") {
        WRITE_XLS(path, (QList<SheetData>{{"Sheet1", {kHeader, good, member("B002", "孙八", "1991-2-3", "十二")}}}));
    } else if (workbook == "bad birthday") {
        WRITE_XLS(path, (QList<SheetData>{{"Sheet1", {kHeader, good, member("B002", "孙八", "1990/1/1", 3)}}}));
    } else if (workbook == "text" || workbook == "empty") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (workbook == "text")
            f.write("会员卡号\t会员姓名\r\n1001\t张三\r\n");
    }
    // Members are counted after setup, so the E002 added for "on file" is included.
    const int members = count("会员卡信息");

    import(path, sheet);

    // path is put in for %1 when the expected text has one.
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{plain(error.contains("%1") ? error.arg(path) : error)});
    QCOMPARE(count("会员卡信息"), members);
    // B001, a valid first data row, is absent, so rows stored before the failure were undone. E001
    // is unchanged, so the date pass was undone too. No transaction is left open.
    QCOMPARE(memberRow("B001"), QStringList());
    QCOMPARE(memberRow("E001"), before);
    // The dialog stays open as it was, and a later import is not hindered.
    QVERIFY(dialog_->isVisible());
    QCOMPARE(dialog_->ui->pathEdit->text(), path);
    QCOMPARE(dialog_->ui->sheetEdit->text(), sheet);
    QVERIFY(!dataModule->connection.inTransaction());
}

void TestImport::workbooksOfOtherWriters_data()
{
    QTest::addColumn<QString>("workbook"); // a file of tests/data, or "xlwt: ..." made here
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("error"); // empty: the import succeeds

    // digits is the tail of the message for numbers longer than 15 digits; %1 takes the column
    // name.
    const QString digits = QStringLiteral("是超过15位的数字。EXCEL的数字只保存15位有效数字，此后的数字已经丢失；"
                                          "请把%1列设置为文本格式，重新输入后再导入。");
    // LibreOffice (members.fods and date1904.fods, see tests/data/README).
    QTest::newRow("formulas, long and rich texts") << "members.xls" << "sheet1" << "";
    QTest::newRow("1904 dates") << "date1904.xls" << "Sheet1" << "";
    QTest::newRow("18-digit ID as number") << "members.xls" << "id18" << "第2行的身份证号" + digits.arg("身份证号");
    QTest::newRow("16-digit mobile as number") << "members.xls" << "mobile16" << "第2行的手机" + digits.arg("手机");
    QTest::newRow("formula error") << "members.xls" << "error" << "第2行的积分是错误值“#DIV/0!”，无法导入。";
    QTest::newRow("no card number") << "members.xls" << "nocard" << "第3行没有会员卡号。";
    QTest::newRow("card repeated in the sheet") << "members.xls" << "repeat" << "第5行的会员卡号“3001”与第2行重复。";
    QTest::newRow("card held by a member") << "members.xls" << "held" << "第3行的会员卡号“5001”已有会员使用。";
    QTest::newRow("card retired by a loss report") << "members.xls" << "retired"
                                                   << "第2行的会员卡号“6001”已经挂失换卡，不能再用。";
    QTest::newRow("birthday text no date") << "members.xls" << "baddate" << "第3行的会员生日“1980/1/2”不是有效的日期。";
    // xlwt.
    QTest::newRow("xlwt numbers") << "xlwt: numbers" << "sheet1" << "";
    QTest::newRow("xlwt long Chinese text") << "xlwt: long text" << "sheet1" << "";
    QTest::newRow("xlwt 18-digit ID as number") << "xlwt: id18" << "sheet1" << "第2行的身份证号" + digits.arg("身份证号");
    QTest::newRow("xlwt 18-digit card as number") << "xlwt: card18" << "sheet1"
                                                  << "第3行的会员卡号" + digits.arg("会员卡号");
    QTest::newRow("xlwt blank card number") << "xlwt: blank card" << "sheet1" << "第2行没有会员卡号。";
    QTest::newRow("xlwt same file twice") << "xlwt: twice" << "sheet1" << "第2行的会员卡号“1001”已有会员使用。";
}

// The members on file give the "held" and "retired" rows their conflicts: card 5001 is in use, and
// 6001 was replaced by 6002.
void TestImport::workbooksOfOtherWriters()
{
    QFETCH(QString, workbook);
    QFETCH(QString, sheet);
    QFETCH(QString, error);

    // On file: a member, a member whose card a sheet repeats, a replaced card.
    addMember("E001", "1975-6-9");
    addMember("5001", "1960-5-1");
    addRetiredCard("6001", "6002");

    QString path;
    // Names without the prefix are files in the test data folder. The rest are written to xlwt.xls
    // in the test folder.
    if (!workbook.startsWith("xlwt: ")) {
        path = QStringLiteral(HOTEL_TEST_DATA_DIR "/") + workbook;
    } else {
        path = folder_->file("xlwt.xls");
        const QString kind = workbook.mid(6);
        QList<Row> rows{kHeader};
        if (kind == "numbers" || kind == "twice") {
            // 15 digits and less are kept exactly as numbers.
            Row a = member(1001.0, "数字", QDate(1976, 3, 7), 7, QDate(2019, 10, 1), 13812345678.0);
            // a[5] is the ID, where 440101760307001.0 has 15 digits, and a[9] is the landline.
            // Both are number cells whose values must come back exactly.
            a[5] = 440101760307001.0;
            a[9] = 88886666.0;
            Row b = member("1002", "文本", "1976-3-7", 2.25, "2019-10-1", "13912345678");
            b[5] = "440101197603070012";
            rows << a << b;
        } else if (kind == "long text") {
            QString address;
            // The address is 10000 CJK characters, each step moving 37 code points from U+4E00
            // within a range of 0x5000, so the text is long and varied.
            for (int i = 0; address.size() < 10000; ++i)
                address += QChar(0x4E00 + (i * 37) % 0x5000);
            Row a = member("1003", "长地址", QVariant(), 0);
            a[8] = address.left(10000);
            rows << a;
        } else if (kind == "id18") {
            Row a = member("1004", "身份证", QVariant(), 0);
            // Eighteen digits exceed the 15 the import accepts, so it refuses the number with the
            // digits message.
            a[5] = 440101197603070012.0;
            rows << a;
        } else if (kind == "card18") {
            // The first row is valid, so the refusal names row 3, the second data row.
            rows << member("1005", "甲", QVariant(), 0) << member(123456789012345678.0, "乙", QVariant(), 0);
        } else if (kind == "blank card") {
            // A card of only blanks counts as no card.
            rows << member("  ", "空卡号", QVariant(), 0);
        }
        WRITE_XLS(path, (QList<SheetData>{{"sheet1", rows}}));
        // "twice" first imports the file successfully and shows the hidden dialog again; the
        // second import then fails because card 1001 is now held.
        if (kind == "twice") {
            import(path, sheet);
            QCOMPARE(prompts_->asked(), QList<MessageRequest>{kSuccess});
            prompts_->clear();
            dialog_->show();
        }
    }

    // A dump of the whole table and the last rowid are taken. A failure is checked against every
    // stored value, and a success only against the rows it added.
    const QStringList before = tableDump();
    const qint64 last = lastRowid();
    import(path, sheet);

    if (!error.isEmpty()) {
        QCOMPARE(prompts_->asked(), QList<MessageRequest>{plain(error)});
        QCOMPARE(tableDump(), before);
        QVERIFY(dialog_->isVisible());
        return;
    }
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kSuccess});

    // What is stored is what another reader of the file reads.
    QList<QVariantList> expected;
    QString xlrdError;
    if (!readWithXlrd(path, sheet, &expected, &xlrdError))
        QFAIL(qPrintable(xlrdError));
    const QList<QStringList> stored = storedSince(last);
    QVERIFY(!stored.isEmpty());
    QCOMPARE(stored.size(), expected.size());
    const QStringList &names = ImportMembersDialog::columns();
    for (int r = 0; r < stored.size(); ++r) {
        for (int c = 0; c < names.size(); ++c) {
            // An xlrd null becomes empty, and an empty birthday or start date is expected as the
            // clock's 2026-12-15. Points are compared as numbers, with empty counting as 0, so
            // only a difference in value fails. In the failure message, r + 2 gives the sheet row
            // when the header is row 1.
            QString want = expected[r][c].isNull() ? QString() : expected[r][c].toString();
            if (want.isEmpty() && (names[c] == "会员生日" || names[c] == "起用日期"))
                want = "2026-12-15";
            if (names[c] == "积分")
                QCOMPARE(stored[r][c].toDouble(), want.isEmpty() ? 0.0 : want.toDouble());
            else
                QVERIFY2(stored[r][c] == want, qPrintable(QStringLiteral("row %1 %2: stored “%3”, xlrd “%4”")
                                                             .arg(r + 2).arg(names[c], stored[r][c].left(40), want.left(40))));
        }
    }
    // The date pass changed nothing of the members on file but their dates.
    QCOMPARE(memberRow("5001").mid(0, 5), (QStringList{"5001", "赵六", "", "", ""}));
    // 5001 keeps the five fields and the birthday addMember gave it; the date pass changed none of
    // them.
    QCOMPARE(memberRow("5001").at(5), QStringLiteral("1960-5-1"));
}

// Every row of sheet1 imports successfully. The Boolean formula result is stored as the text TRUE.
void TestImport::formulaResultsAndLongNumbers()
{
    import(QStringLiteral(HOTEL_TEST_DATA_DIR "/members.xls"), "sheet1");
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kSuccess});
    // Formula results: a number as card and points, a Boolean, a text, an
    // empty text; a 15-digit ID and an 11-digit mobile as numbers.
    QCOMPARE(memberRow("9105"), (QStringList{"9105", "公式", "男", "TRUE", "440101760307001", "1980-3-7", "3-7", "",
                                             "020-12345678", "13912345678", "2021-5-6", "20", "", "", "False"}));
    const QStringList rich = memberRow("9106");
    QCOMPARE(rich.at(1), QStringLiteral("普通加粗"));
    QCOMPARE(rich.at(4), QStringLiteral("440101197603070012"));
    // The address is 广州市 followed by a seven-character text 700 times, 3 + 4900 = 4903 characters,
    // stored in full.
    QCOMPARE(rich.at(7), QStringLiteral("广州市") + QString("天河区体育西路").repeated(700));
    QCOMPARE(rich.at(9), QStringLiteral("13812345678"));
}

void TestImport::importsOwnWriterWorkbook()
{
    const QString path = folder_->file("own.xls");
    // The header is written in the order columns() gives, and values follows that order. Doubles
    // become number cells and everything else becomes text cells.
    Biff8Writer book("sheet1");
    const QStringList &columns = ImportMembersDialog::columns();
    for (int c = 0; c < columns.size(); ++c)
        book.setCell(0, c, columns.at(c));
    const QVariantList values = {2001.0, "教师", "周九", "女", "330102198808080026", "1988-8-8",
                                 100.0,  "宁波市海曙区", "0574-1234567", "2026-1-5", 13900000000.0};
    for (int c = 0; c < values.size(); ++c) {
        if (values.at(c).typeId() == QMetaType::Double)
            book.setCell(1, c, values.at(c).toDouble());
        else
            book.setCell(1, c, values.at(c).toString());
    }
    book.save(path);

    import(path, "SHEET1");
    // SHEET1 matches sheet1 despite its case, and the number cells 2001.0, 100.0 and 13900000000.0
    // come back without a fraction.
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kSuccess});
    QCOMPARE(memberRow("2001"), (QStringList{"2001", "周九", "女", "教师", "330102198808080026", "1988-8-8", "8-8",
                                             "宁波市海曙区", "0574-1234567", "13900000000", "2026-1-5", "100", "", "",
                                             "False"}));
}

void TestImport::deliveredTemplate()
{
    // The shipped template is first read directly with readExcelSheet: its sheet is named sheet1,
    // its header equals the import's columns, and it has no data rows.
    const QString path = QStringLiteral(HOTEL_DIST_DIR "/会员档案.xls");
    const ExcelSheet sheet = readExcelSheet(path, "sheet1");
    QCOMPARE(sheet.name, QStringLiteral("sheet1"));
    QCOMPARE(sheet.header, ImportMembersDialog::columns());
    QVERIFY(sheet.rows.isEmpty());

    // The empty template imports nothing and still runs the date pass.
    addMember("E001", "1975-6-9");
    import(path, "sheet1");
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kSuccess});
    // Only E001 is in the table afterwards, and its month-day 6-9 shows the date pass ran.
    QCOMPARE(count("会员卡信息"), 1);
    QCOMPARE(memberRow("E001").at(6), QStringLiteral("6-9"));
}

HOTEL_TEST_MAIN(TestImport)
#include "tst_import.moc"
