// The list grid, export and print, the loss histories and the member list.

#include "DeskFixture.h"
#include "HotelTestMain.h"

#include "data/DataModule.h"
#include "xls/Biff8Reader.h"
#include "grid/DataGrid.h"
#include "grid/GridExport.h"
#include "grid/GridPrint.h"
#include "loss/LossHistoryWindow.h"
#include "loss/VerbalLossRecordsWindow.h"
#include "MainWindow.h"
#include "members/AllMembersWindow.h"
#include "text/Gbk.h"
#include "ui/FileDialogs.h"
#include "ui_LossListWindow.h"
#include "ui_AllMembersWindow.h"

#include <QFile>
#include <QHeaderView>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>


namespace {

// Answers file dialogs while it lives and keeps the requests.
struct FileDialogs {
    FileDialogs()
    {
        ui::setFileDialogHandler([this](const ui::FileDialogRequest &r) {
            requests.append(r);
            return next;
        });
    }
    ~FileDialogs() { ui::setFileDialogHandler({}); }
    void choose(const QString &path, int filterIndex) { next = {true, path, filterIndex}; }
    void cancel() { next = {false, QString(), 1}; }
    QList<ui::FileDialogRequest> requests;
    ui::FileDialogResult next;
};

QStringList gridColumnTexts(const DataGrid *grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid->rows().rowCount(); ++r)
        texts << grid->rows().text(r, column);
    return texts;
}

} // namespace

class TestGrids : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exportFileNames_data();
    void exportFileNames();
    void exportMessages_data();
    void exportMessages();
    void exportRemembersKindNotName();
    void exportedWorkbookReadsBack();
    void exportedTextIsGbk();
    void printedMemberListPages();
    void sortingReordersLoadedRows();
    void gridsOnOneQueryAgree();
    void memberListPoints_data();
    void memberListPoints();
    void memberListFieldFilter();
    void memberListBadPointsReported();
    void memberListKeepsRowsAcrossOpenings();
    void lossWindowsFollowTheirQuery();
    void lossFindUsesOnlyListedFields();

private:
    void addMember(const QString &card, const QString &name, double points, const QString &job = {});
    template <class T>
    T *open(const QString &caption);

    FileDialogs *files_ = nullptr;
};

void TestGrids::init()
{
    setUpDesk();
    files_ = new FileDialogs;
}

void TestGrids::cleanup()
{
    delete files_;
    tearDownDesk();
}

void TestGrids::addMember(const QString &card, const QString &name, double points, const QString &job)
{
    Query q(&dm_->connection, QStringLiteral("q"));
    q.prepareStatement("insert into 会员卡信息 (会员卡号, 会员姓名, 积分, 职业, 性别) values (:c, :n, :p, :j, '男')",
                       {{"c", card}, {"n", name}, {"p", points}, {"j", job}})
        .execSql();
}

template <class T>
T *TestGrids::open(const QString &caption)
{
    main_->addChildWindow(new T(), caption);
    for (QMdiSubWindow *sub : main_->mdiArea->subWindowList())
        if (sub->widget()->windowTitle() == caption)
            return qobject_cast<T *>(sub->widget());
    return nullptr;
}

void TestGrids::exportFileNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "/tmp/list" << 5 << "/tmp/list.xls";
    QTest::newRow("upper case kept") << "/tmp/list.XLS" << 5 << "/tmp/list.XLS";
    QTest::newRow("other kind appended") << "/tmp/list.txt" << 2 << "/tmp/list.txt.csv";
    QTest::newRow("no dot before") << "/tmp/listxls" << 5 << "/tmp/listxls";
    QTest::newRow("text") << "/tmp/a" << 1 << "/tmp/a.txt";
    QTest::newRow("html") << "/tmp/a.HTM" << 3 << "/tmp/a.HTM";
    QTest::newRow("rtf") << "/tmp/a.doc" << 4 << "/tmp/a.doc.rtf";
}

void TestGrids::exportFileNames()
{
    QFETCH(QString, chosen);
    QFETCH(int, filterIndex);
    QFETCH(QString, written);
    QCOMPARE(exportFileName(chosen, filterIndex), written);
}

void TestGrids::exportMessages_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::newRow("member list") << "全部会员信息" << "导出数据成功！" << "提示";
    QTest::newRow("formal loss") << "全部挂失历史记录" << "倒出数据成功！" << "提示！";
    QTest::newRow("verbal loss") << "口头挂失记录" << "倒出数据成功！" << "提示！";
}

void TestGrids::exportMessages()
{
    QFETCH(QString, window);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QPushButton *excel = nullptr;
    if (window == "全部会员信息")
        excel = open<AllMembersWindow>(window)->ui->exportButton;
    else if (window == "全部挂失历史记录")
        excel = open<LossHistoryWindow>(window)->ui->exportButton;
    else
        excel = open<VerbalLossRecordsWindow>(window)->ui->exportButton;
    const QString path = folder_->file("out");

    files_->cancel();
    excel->click();
    QVERIFY(prompts_->asked().isEmpty());
    QVERIFY(!QFile::exists(path + ".xls"));

    files_->choose(path, 5);
    excel->click();
    QCOMPARE(prompts_->last(), (ui::MessageRequest{message, title, ui::Icon::Information, ui::Buttons::Ok}));
    QVERIFY(QFile::exists(path + ".xls"));
    const ui::FileDialogRequest &r = files_->requests.last();
    QVERIFY(r.save);
    QCOMPARE(r.fileName, QStringLiteral("file1"));
    QCOMPARE(r.filterIndex, 5);
    QCOMPARE(r.filter, QStringLiteral("文本|*.TXT|CSV|*.CSV|HTLM|*.HTM|RTF|*.RTF|XLS|*.XLS"));
}

void TestGrids::exportRemembersKindNotName()
{
    auto *list = open<AllMembersWindow>("全部会员信息");
    files_->choose(folder_->file("a.txt"), 2);
    list->ui->exportButton->click();
    QVERIFY(QFile::exists(folder_->file("a.txt.csv")));
    files_->cancel();
    list->ui->exportButton->click();
    QCOMPARE(files_->requests.last().filterIndex, 2);
    QCOMPARE(files_->requests.last().fileName, QStringLiteral("file1"));
    // A new window starts with the Excel entry again.
    list->close();
    QTRY_VERIFY2(main_->mdiArea->subWindowList().isEmpty(), qPrintable(captions(main_).join(u',')));
    list = open<AllMembersWindow>("全部会员信息");
    list->ui->exportButton->click();
    QCOMPARE(files_->requests.last().filterIndex, 5);
}

void TestGrids::exportedWorkbookReadsBack()
{
    addMember("1002", "李四", 133.33, "教师");
    addMember("1001", "张三's", 12.5, "厨师");
    addMember("1003", "王五", 3);
    auto *list = open<AllMembersWindow>("全部会员信息");
    list->ui->showAllButton->click();
    list->ui->membersGrid->horizontalHeader()->sectionClicked(0);
    const QString path = folder_->file("members.xls");
    files_->choose(path, 5);
    list->ui->exportButton->click();

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QStringList sheets = biff::sheetNames(bytes);
    QCOMPARE(sheets.size(), 1);
    const biff::Sheet sheet = biff::readSheet(bytes, sheets.first());
    QCOMPARE(sheet.rowCount, 4);
    QCOMPARE(sheet.columnCount, 12);
    auto cell = [&](int r, int c) {
        QVariant v;
        for (const biff::Cell &x : sheet.cells) {
            if (x.row == r && x.col == c)
                v = x.kind == biff::CellKind::Number ? QVariant(x.number) : QVariant(x.text);
        }
        return v;
    };
    QCOMPARE(cell(0, 0).toString(), QStringLiteral("会员卡号"));
    QCOMPARE(cell(0, 11).toString(), QStringLiteral("口头挂失标志"));
    // In the grid's order, names as text and points as numbers.
    QCOMPARE(cell(1, 0).toString(), QStringLiteral("1001"));
    QCOMPARE(cell(1, 1).toString(), QStringLiteral("张三's"));
    QCOMPARE(cell(1, 6).toDouble(), 12.5);
    QCOMPARE(cell(2, 6).toDouble(), 133.33);
    QCOMPARE(cell(2, 3).toString(), QStringLiteral("教师"));
    QCOMPARE(cell(3, 1).toString(), QStringLiteral("王五"));
}

void TestGrids::exportedTextIsGbk()
{
    addMember("1001", "张三", 12.5);
    auto *list = open<AllMembersWindow>("全部会员信息");
    list->ui->showAllButton->click();
    files_->choose(folder_->file("m"), 1);
    list->ui->exportButton->click();
    QFile f(folder_->file("m.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = gbk::fromGbk(f.readAll()).split("\r\n");
    QVERIFY(lines.at(0).startsWith("会员卡号\t会员姓名\t性别"));
    QVERIFY(lines.at(1).startsWith("1001\t张三\t男"));
    QVERIFY(lines.at(1).contains("\t12.5\t"));
}

void TestGrids::printedMemberListPages()
{
    dm_->connection.beginTrans();
    for (int i = 0; i < 150; ++i)
        addMember(QString::number(10000 + i), QStringLiteral("会员%1").arg(i), i, "职员");
    dm_->connection.commitTrans();
    auto *list = open<AllMembersWindow>("全部会员信息");
    list->ui->showAllButton->click();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = folder_->file("list.pdf");
    printer.setOutputFileName(pdf);
    const int pages = printGrid(list->ui->membersGrid->rows(), memberListPrintSettings(), &printer);
    QVERIFY(pages >= 3);

    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed");
    QProcess p;
    p.start(pdftotext, {"-layout", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    // The CJK font maps some characters to radical forms in the PDF's text layer.
    const QString all = QString::fromUtf8(p.readAllStandardOutput())
                            .normalized(QString::NormalizationForm_KC)
                            .replace(QChar(0x2EDA), QChar(0x9875));
    const QStringList texts = all.split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(texts.size(), pages);
    for (int k = 1; k <= pages; ++k) {
        const QStringList lines = texts[k - 1].split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.first().trimmed(), QStringLiteral("会员档案"));
        QCOMPARE(lines.last().trimmed(), QStringLiteral("第%1页 共%2页").arg(k).arg(pages));
    }
    // Every column fits the page: the last column's title is on the page.
    QVERIFY(texts[0].contains("口头挂失标志"));
    QVERIFY(texts[pages - 1].contains("会员149"));
}

void TestGrids::sortingReordersLoadedRows()
{
    addMember("3", "丙", 10, "b");
    addMember("1", "甲", 20, "a");
    addMember("2", "乙", 10, "a");
    auto *list = open<AllMembersWindow>("全部会员信息");
    list->ui->showAllButton->click();
    DataGrid *grid = list->ui->membersGrid;
    const int points = 6, job = 3;
    QCOMPARE(gridColumnTexts(grid, 0), QStringList({"3", "1", "2"}));
    // Points as numbers, then turned round by a second click.
    grid->tableModel()->sortBy(points, false);
    QCOMPARE(gridColumnTexts(grid, points), QStringList({"10", "10", "20"}));
    grid->tableModel()->sortBy(points, false);
    QCOMPARE(gridColumnTexts(grid, points), QStringList({"20", "10", "10"}));
    // Several columns: points ascending, then occupation descending.
    grid->tableModel()->sortBy(points, false);
    grid->tableModel()->sortBy(job, true);
    grid->tableModel()->sortBy(job, true);
    QCOMPARE(gridColumnTexts(grid, 0), QStringList({"3", "2", "1"}));
    QVERIFY(grid->model()->headerData(points, Qt::Horizontal).toString().contains("▲"));
    QVERIFY(grid->model()->headerData(job, Qt::Horizontal).toString().contains("▼"));
    QCOMPARE(grid->footerText(1), QStringLiteral("3"));
    // The footer leaves the column titles in view.
    QVERIFY(grid->horizontalHeader()->isVisible());
    QVERIFY(grid->horizontalHeader()->height() > 0);
    QCOMPARE(grid->viewport()->geometry().top(), grid->horizontalHeader()->geometry().bottom() + 1);
    QCOMPARE(grid->footerText(0), QStringLiteral("合计数量"));
    // The current row stays on its record and is the query's current row.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    QCOMPARE(dm_->membersList.field("会员卡号").asString(), QStringLiteral("1"));
    grid->tableModel()->sortBy(0, false);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(dm_->membersList.field("会员卡号").asString(), QStringLiteral("1"));
}

void TestGrids::gridsOnOneQueryAgree()
{
    addMember("1", "甲", 1);
    addMember("2", "乙", 2);
    DataGrid a, b;
    a.setList(&dm_->membersList);
    b.setList(&dm_->membersList);
    dm_->membersList.open("会员卡信息");
    QCOMPARE(a.model()->rowCount(), 2);
    QCOMPARE(b.model()->rowCount(), 2);
    b.setCurrentIndex(b.model()->index(1, 0));
    QCOMPARE(a.currentIndex().row(), 1);
    dm_->membersList.open("会员卡信息", "会员卡号 = '1'");
    QCOMPARE(a.model()->rowCount(), 1);
    QCOMPARE(gridColumnTexts(&a, 0), gridColumnTexts(&b, 0));
    // Without designed columns the query's own columns are shown and exported.
    QCOMPARE(a.rows().columnCount(), dm_->membersList.columnCount());
    QCOMPARE(a.rows().title(1), QStringLiteral("会员姓名"));
}

void TestGrids::memberListPoints_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("cards");
    QTest::newRow("strictly more") << "100" << QStringList{"2", "3"};
    QTest::newRow("with blanks") << " 100 " << QStringList{"2", "3"};
    QTest::newRow("decimal") << "100.01" << QStringList{"3"};
    QTest::newRow("negative") << "-1" << QStringList{"1", "2", "3"};
}

void TestGrids::memberListPoints()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, cards);
    addMember("1", "甲", 100);
    addMember("2", "乙", 100.01);
    addMember("3", "丙", 200);
    auto *list = open<AllMembersWindow>("全部会员信息");
    list->ui->pointsEdit->setText(typed);
    QTest::keyClick(list->ui->pointsEdit, Qt::Key_Return);
    QCOMPARE(gridColumnTexts(list->ui->membersGrid, 0), cards);

    // An empty box leaves the list as it was.
    list->ui->pointsEdit->clear();
    list->ui->pointsSearchButton->click();
    QCOMPARE(gridColumnTexts(list->ui->membersGrid, 0), cards);
}

void TestGrids::memberListFieldFilter()
{
    addMember("1", "O'Neil", 1, "厨师");
    addMember("2", "甲", 1, "");
    addMember("3", "乙", 1, "厨师");
    auto *list = open<AllMembersWindow>("全部会员信息");
    QCOMPARE(list->ui->fieldCombo->count(), 8);
    QCOMPARE(list->ui->fieldCombo->currentText(), QStringLiteral("会员卡号"));
    list->ui->fieldCombo->setCurrentText("会员姓名");
    list->ui->valueEdit->setText("O'Neil");
    QTest::keyClick(list->ui->valueEdit, Qt::Key_Return);
    QCOMPARE(gridColumnTexts(list->ui->membersGrid, 0), QStringList({"1"}));
    list->ui->fieldCombo->setCurrentText("职业");
    list->ui->valueEdit->setText("厨师");
    list->ui->fieldSearchButton->click();
    QCOMPARE(gridColumnTexts(list->ui->membersGrid, 0), QStringList({"1", "3"}));
    list->ui->valueEdit->clear();
    list->ui->fieldSearchButton->click();
    QCOMPARE(gridColumnTexts(list->ui->membersGrid, 0), QStringList({"2"}));
    QVERIFY(prompts_->asked().isEmpty());
}

void TestGrids::memberListBadPointsReported()
{
    addMember("1", "甲", 1);
    auto *list = open<AllMembersWindow>("全部会员信息");
    list->ui->showAllButton->click();
    list->ui->pointsEdit->setText("abc");
    QTest::mouseClick(list->ui->pointsSearchButton, Qt::LeftButton);
    QCOMPARE(prompts_->last(), (ui::MessageRequest{"“abc”不是有效的数值.",
                                                   "Zentavo酒店会员消费积分管理系统", ui::Icon::Error, ui::Buttons::Ok}));
    QCOMPARE(list->ui->membersGrid->model()->rowCount(), 0);
    QVERIFY(list->isVisible());
}

void TestGrids::memberListKeepsRowsAcrossOpenings()
{
    addMember("1", "甲", 1);
    auto *list = open<AllMembersWindow>("全部会员信息");
    QCOMPARE(list->ui->membersGrid->model()->rowCount(), 0);
    list->ui->showAllButton->click();
    QCOMPARE(list->ui->membersGrid->model()->rowCount(), 1);
    list->ui->closeButton->click();
    QTRY_VERIFY2(main_->mdiArea->subWindowList().isEmpty(), qPrintable(captions(main_).join(u',')));
    list = open<AllMembersWindow>("全部会员信息");
    QCOMPARE(list->ui->membersGrid->model()->rowCount(), 1);
    QVERIFY(list->ui->pointsEdit->text().isEmpty());
}

void TestGrids::lossWindowsFollowTheirQuery()
{
    Query q(&dm_->connection, QStringLiteral("q"));
    const QDate day(2026, 12, 1);
    for (const char *card : {"1001", "1002"})
        q.prepareStatement("insert into 口头挂失记录 (会员卡号, 会员姓名, 口头挂失日期, 口头挂失时间, 挂失经手人) "
                           "values (:c, '张三', :d, :t, '0001')",
                           {{"c", card}, {"d", day}, {"t", QTime(9, 5, 3)}})
            .execSql();
    q.prepareStatement("insert into 挂失记录 (旧卡号, 新卡号, 会员姓名, 原有积分) values ('1', '2', '张三', 5)").execSql();

    auto *verbal = open<VerbalLossRecordsWindow>("口头挂失记录");
    auto *formal = open<LossHistoryWindow>("全部挂失历史记录");
    QCOMPARE(verbal->ui->recordsGrid->model()->rowCount(), 0);
    QCOMPARE(formal->ui->recordsGrid->model()->rowCount(), 0);
    QCOMPARE(verbal->ui->fieldCombo->currentText(), QStringLiteral("会员卡号"));
    QCOMPARE(formal->ui->fieldCombo->count(), 3);

    verbal->ui->showAllButton->click();
    QCOMPARE(gridColumnTexts(verbal->ui->recordsGrid, 0), QStringList({"1001", "1002"}));
    QCOMPARE(verbal->ui->recordsGrid->rows().text(0, 2), QStringLiteral("2026-12-1"));
    QCOMPARE(verbal->ui->recordsGrid->rows().text(0, 3), QStringLiteral("09:05:03"));
    QCOMPARE(verbal->ui->recordsGrid->rows().text(0, 5), QString());

    // A load made elsewhere shows at once.
    dm_->verbalLossList.open("口头挂失记录", "会员卡号 = :c", {{"c", "1002"}});
    QCOMPARE(gridColumnTexts(verbal->ui->recordsGrid, 0), QStringList({"1002"}));
    formal->ui->showAllButton->click();
    QCOMPARE(gridColumnTexts(formal->ui->recordsGrid, 3), QStringList({"5"}));

    // Equality, not containment.
    verbal->ui->fieldCombo->setCurrentText("会员姓名");
    verbal->ui->valueEdit->setText("张");
    QTest::keyClick(verbal->ui->valueEdit, Qt::Key_Return);
    QCOMPARE(verbal->ui->recordsGrid->model()->rowCount(), 0);
    verbal->ui->valueEdit->setText("张三");
    verbal->ui->findButton->click();
    QCOMPARE(verbal->ui->recordsGrid->model()->rowCount(), 2);
}

void TestGrids::lossFindUsesOnlyListedFields()
{
    Query q(&dm_->connection, QStringLiteral("q"));
    q.prepareStatement("insert into 挂失记录 (旧卡号, 新卡号, 会员姓名) values ('1', '2', '张三')").execSql();
    auto *formal = open<LossHistoryWindow>("全部挂失历史记录");
    formal->ui->showAllButton->click();
    formal->ui->fieldCombo->setEditText("1=1 or 旧卡号");
    formal->ui->valueEdit->setText("x");
    formal->ui->findButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("请从列表中选择查找的字段！"));
    QCOMPARE(formal->ui->recordsGrid->model()->rowCount(), 1);
}

HOTEL_TEST_MAIN(TestGrids)
#include "tst_grids.moc"
