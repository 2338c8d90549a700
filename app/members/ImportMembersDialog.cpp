/*
 * Imports member records from a worksheet into 会员卡信息 as one transaction. importMembers checks the
 * path and sheet name, then runs importInto as cancellable long work on a connection of its own.
 * appendRows checks every row (values, birthday, card numbers repeated in the sheet or already
 * used or retired) before it inserts any. updateDates then fills empty birthdays and start dates
 * with today and sets 生日 for every member row. The commit is the last step, so an error or a
 * cancel before it means nothing is committed.
 */
#include "ImportMembersDialog.h"
#include "ui_ImportMembersDialog.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "data/DataModule.h"
#include "db/Statement.h"
#include "members/ExcelSheet.h"
#include "points/Amounts.h"
#include "points/Ledger.h"
#include "text/DelphiText.h"
#include "ui/Centring.h"
#include "ui/FileDialogs.h"
#include "ui/LongWork.h"
#include "ui/MessageBox.h"

#include <QHash>
#include <QShowEvent>

#include <cmath>
#include <vector>

// The destructor clears this pointer only when it points at the dialog being destroyed.
ImportMembersDialog *importMembersDialog = nullptr;

namespace {

// Blanks and control characters off both ends.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

bool hasBracket(const QString &text)
{
    return text.contains(u'[') || text.contains(u']');
}

// 积分 takes numbers, and texts that read as numbers, rounded as balances
// are and within their range; an empty cell is no points.
QVariant pointsValue(const QVariant &cell, int excelRow)
{
    if (excelCellIsEmpty(cell))
        return 0.0;
    double value = 0;
    if (cell.typeId() == QMetaType::Double)
        value = cell.toDouble();
    else if (cell.typeId() != QMetaType::QString || !dtext::tryTextToFloat(cell.toString(), &value))
        throw Error(QStringLiteral("第%1行的积分“%2”不是有效的数值。").arg(excelRow).arg(excelCellText(cell)));
    value = roundTwoDecimals(value);
    if (!amounts::storable(value))
        throw Error(amounts::outOfRangeText(QStringLiteral("第%1行的积分“%2”").arg(excelRow).arg(excelCellText(cell))));
    return value;
}

// A text column's value: the cell as text, Null for an empty cell. A whole
// number of more than 15 digits has lost its last digits in the workbook.
QVariant textValue(const QVariant &cell, const QString &column, int excelRow)
{
    if (cell.isNull())
        return {};
    if (cell.typeId() == QMetaType::Double && std::fabs(cell.toDouble()) >= 1e15)
        throw Error(QStringLiteral("第%1行的%2是超过15位的数字。EXCEL的数字只保存15位有效数字，"
                                   "此后的数字已经丢失；请把%2列设置为文本格式，重新输入后再导入。")
                        .arg(excelRow).arg(column));
    return excelCellText(cell);
}

} // namespace

ImportMembersDialog::ImportMembersDialog(QWidget *parent) : QDialog(parent), ui(new Ui::ImportMembersDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    connect(ui->browseButton, &QToolButton::clicked, this, &ImportMembersDialog::browseWorkbook);
    connect(ui->importButton, &QPushButton::clicked, this, &ImportMembersDialog::importMembers);
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
}

ImportMembersDialog::~ImportMembersDialog()
{
    delete ui;
    if (importMembersDialog == this)
        importMembersDialog = nullptr;
}

// This order fixes both the order of the column lookup and the order of the insert's columns and
// parameters; the other positions are found by indexOf.
const QStringList &ImportMembersDialog::columns()
{
    static const QStringList list = {"会员卡号", "职业", "会员姓名", "性别",     "身份证号", "会员生日",
                                     "积分",     "地址", "固定电话", "起用日期", "手机"};
    return list;
}

void ImportMembersDialog::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        prepare();
        // Centred on the desktop, whoever opens it.
        ui::centreOnScreen(this);
    }
    QDialog::showEvent(event);
}

void ImportMembersDialog::prepare()
{
    ui->pathEdit->clear();
    ui->pathEdit->setFocus();
    // The default sheet name, which importMembers puts back when the box is left empty.
    ui->sheetEdit->setText(QStringLiteral("sheet1"));
}

void ImportMembersDialog::browseWorkbook()
{
    ui::FileDialogRequest request;
    request.title = QStringLiteral("请选择相应的Excel文件");
    request.filter = QStringLiteral("Excel(*.xls)|*.xls");
    // The dialog opens at the file chosen last, and a cancelled dialog keeps that file.
    request.fileName = lastFileName;
    const ui::FileDialogResult result = ui::runFileDialog(request);
    if (!result.accepted)
        return;
    lastFileName = result.fileName;
    ui->pathEdit->setText(result.fileName);
}

void ImportMembersDialog::importMembers()
{
    // The path is trimmed but the sheet name is not.
    const QString path = trimBlanks(ui->pathEdit->text());
    if (path.isEmpty()) {
        ui::message(QStringLiteral("请正确选择相关EXCEL文件的路径！"), QStringLiteral("警告"), ui::Icon::Warning);
        ui->pathEdit->setFocus();
        return;
    }
    if (ui->sheetEdit->text().isEmpty())
        ui->sheetEdit->setText(QStringLiteral("sheet1"));
    const QString sheetName = ui->sheetEdit->text();
    // Names of the source are taken only without square brackets.
    if (hasBracket(path) || hasBracket(sheetName)) {
        ui::message(QStringLiteral("文件路径和工作表名称中不能有方括号“[”或“]”！"), QStringLiteral("警告"),
                    ui::Icon::Warning);
        (hasBracket(path) ? ui->pathEdit : ui->sheetEdit)->setFocus();
        return;
    }

    // importInto opens its own Connection from these settings rather than using
    // dataModule->connection.
    const ConnectionSettings settings = dataModule->connection.settings();
    ui::LongWorkOutcome outcome;
    try {
        outcome = ui::runLongWork({QStringLiteral("导入会员档案"), QStringLiteral("正在读取EXCEL文件……"), true},
                                  [&](Progress &progress) { importInto(settings, path, sheetName, progress); });
    } catch (const std::exception &e) {
        logError(e);
        ui::plainMessage(errorText(e));
        return;
    }
    if (outcome == ui::LongWorkOutcome::Cancelled) {
        ui::message(QStringLiteral("已取消导入，没有导入任何会员档案。"), QStringLiteral("提示"), ui::Icon::Information);
        return;
    }
    // After the commit: a failing commit leaves the dialog open.
    ui::message(QStringLiteral("从EXCEL批量导入会员档案成功!"), QStringLiteral("提示"), ui::Icon::Information);
    accept();
}

void ImportMembersDialog::importInto(const ConnectionSettings &settings, const QString &path, const QString &sheetName,
                                     Progress &progress)
{
    Connection connection;
    connection.open(settings);
    Transaction transaction(connection);
    // The sheet is read inside the transaction, so a file error also ends the work before the
    // commit.
    const ExcelSheet sheet = readExcelSheet(path, sheetName);
    appendRows(connection, sheet, progress);
    updateDates(connection, progress);
    // From here on the work cannot be cancelled, so only the commit itself remains.
    progress.setCancellable(false);
    transaction.commit();
}

void ImportMembersDialog::appendRows(Connection &connection, const ExcelSheet &sheet, Progress &progress)
{
    const QStringList &names = columns();
    const QVector<int> sheetColumns = sheet.requireColumns(names);
    const int points = int(names.indexOf(QStringLiteral("积分")));
    const int card = int(names.indexOf(QStringLiteral("会员卡号")));
    const int birthday = int(names.indexOf(QStringLiteral("会员生日")));

    // Every row is checked before anything is written.
    QVector<QVector<QVariant>> values;
    values.reserve(sheet.rows.size());
    QHash<QString, int> cardRows;
    // Each statement is prepared once; a row only binds its values.
    Statement check(connection, QStringLiteral("select exists (select 1 from 会员卡信息 where 会员卡号 = :c) as 会员, "
                                               "exists (select 1 from 挂失记录 where 旧卡号 = :c) as 挂失"));
    // Each row is looked at twice (checked, written), each member once more
    // (the dates).
    {
        Statement members(connection, QStringLiteral("select count(*) as n from 会员卡信息"));
        members.step();
        // The total is three steps per sheet row plus the current member count. With 100 rows and
        // 50 members it is 350: 100 checks, 100 inserts, and 150 date updates once the new members
        // are added.
        progress.setTotal(3 * qint64(sheet.rows.size()) + qint64(members.column(QStringLiteral("n")).asFloat()));
    }
    QVector<int> excelRows;
    for (int r = 0; r < sheet.rows.size(); ++r) {
        // Row 1 holds the titles, so data row r is workbook row r + 2.
        const int excelRow = r + 2;
        progress.setLabel(QStringLiteral("正在导入第 %1 行……").arg(excelRow));
        progress.advance();
        progress.checkCancel();
        bool blank = true;
        // A row that is empty in every required column is skipped; columns outside the list do not
        // count.
        for (int c : sheetColumns)
            blank = blank && excelCellIsEmpty(sheet.cell(r, c));
        if (blank)
            continue;
        QVector<QVariant> row(names.size());
        for (int i = 0; i < names.size(); ++i) {
            const QVariant &cell = sheet.cell(r, sheetColumns.at(i));
            if (cell.userType() == qMetaTypeId<ExcelError>())
                throw Error(QStringLiteral("第%1行的%2是错误值“%3”，无法导入。")
                                .arg(excelRow).arg(names.at(i), excelCellText(cell)));
            row[i] = i == points ? pointsValue(cell, excelRow) : textValue(cell, names.at(i), excelRow);
        }
        // Date cells have become short-date text through excelCellText, so they parse here.
        const QString birthdayText = row.at(birthday).toString();
        if (!birthdayText.isEmpty()) {
            try {
                dtext::parseShortDate(birthdayText);
            } catch (const ConvertError &) {
                throw Error(QStringLiteral("第%1行的会员生日“%2”不是有效的日期。").arg(excelRow).arg(birthdayText));
            }
        }

        const QString number = row.at(card).toString();
        // The trim only tests for emptiness. The number is stored and compared for duplicates as
        // it stands, so "A1" and "A1 " count as different cards.
        if (trimBlanks(number).isEmpty())
            throw Error(QStringLiteral("第%1行没有会员卡号。").arg(excelRow));
        const auto earlier = cardRows.constFind(number);
        if (earlier != cardRows.cend())
            throw Error(QStringLiteral("第%1行的会员卡号“%2”与第%3行重复。").arg(excelRow).arg(number).arg(*earlier));
        cardRows.insert(number, excelRow);
        // Reset before binding, and reset again once both flags are read, so the statement is idle
        // before the next row.
        check.reset();
        check.bind(QStringLiteral("c"), number).step();
        const bool held = check.column(QStringLiteral("会员")).asFloat() != 0;
        const bool retired = check.column(QStringLiteral("挂失")).asFloat() != 0;
        check.reset();
        if (held)
            throw Error(QStringLiteral("第%1行的会员卡号“%2”已有会员使用。").arg(excelRow).arg(number));
        if (retired)
            throw Error(QStringLiteral("第%1行的会员卡号“%2”已经挂失换卡，不能再用。").arg(excelRow).arg(number));
        values << row;
        excelRows << excelRow;
    }

    // Parameters :c0 to :c10 follow the order of columns().
    QStringList params, keys;
    for (int i = 0; i < names.size(); ++i) {
        keys << QStringLiteral("c%1").arg(i);
        params << u':' + keys.last();
    }
    Statement insert(connection, QStringLiteral("insert into 会员卡信息 (%1) values (%2)")
                                     .arg(names.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
    // The first pass advanced once per sheet row, blanks included. Setting the done count here,
    // and to twice the rows after the inserts, covers the skipped blank rows. With 10 rows of
    // which 2 are blank, the progress moves from 18 to 20.
    progress.setDone(sheet.rows.size());
    for (qsizetype r = 0; r < values.size(); ++r) {
        progress.setLabel(QStringLiteral("正在导入第 %1 行……").arg(excelRows.at(r)));
        progress.advance();
        progress.checkCancel();
        insert.reset();
        for (int i = 0; i < names.size(); ++i)
            insert.bind(keys.at(i), values.at(r).at(i));
        insert.exec();
    }
    progress.setDone(2 * qint64(sheet.rows.size()));
}

// Works on every member row, old ones as well as imported ones. An empty birthday or start date
// becomes today, and 生日 is set from the month and day of the birthday used.
void ImportMembersDialog::updateDates(Connection &connection, Progress &progress)
{
    const QString today = dtext::shortDateText(appclock::today());
    progress.setLabel(QStringLiteral("正在整理会员日期……"));
    // Each update is keyed by the row it reads, whatever its card number;
    // only the columns the pass uses are held, all read before the first update.
    struct Dates {
        QVariant row;
        QString birthday, start;
    };
    // All rows are read and the select is closed before the first update writes to the same table.
    std::vector<Dates> rows;
    {
        Statement members(connection, QStringLiteral("select rowid as 行号, 会员生日, 起用日期 from 会员卡信息 "));
        while (members.step())
            rows.push_back({members.column(0).asVariant(), members.column(1).asString(), members.column(2).asString()});
    }
    Statement update(connection,
                     QStringLiteral("update 会员卡信息 set 会员生日 = :b, 生日 = :md, 起用日期 = :s where rowid = :r"));
    for (const Dates &member : rows) {
        progress.advance();
        progress.checkCancel();
        const QString birthday = member.birthday.isEmpty() ? today : member.birthday;
        const QString monthDay = dtext::monthDayText(dtext::parseShortDate(birthday));
        const QString start = member.start.isEmpty() ? today : member.start;
        update.reset();
        // The update is keyed by the rowid that was read, so rows that share a card number are
        // each updated on their own.
        update.bind(QStringLiteral("b"), birthday)
            .bind(QStringLiteral("md"), monthDay)
            .bind(QStringLiteral("s"), start)
            .bind(QStringLiteral("r"), member.row)
            .exec();
    }
}
