// The list grid, export and print, the loss histories and the member list.

#include "ChineseText.h"
#include "DeskFixture.h"
#include "HotelTestMain.h"
#include "TestSql.h"

#include "data/DataModule.h"
#include "xls/Biff8Reader.h"
#include "grid/DataGrid.h"
#include "grid/GridExport.h"
#include "grid/GridPrint.h"
#include "loss/LossHistoryWindow.h"
#include "loss/VerbalLossRecordsWindow.h"
#include "MainWindow.h"
#include "members/AllMembersWindow.h"
#include "admin/Categories.h"
#include "admin/CategoriesWindow.h"
#include "login/LoginDialog.h"
#include "members/MemberQueryWindow.h"
#include "points/ConsumptionWindow.h"
#include "ui_CategoriesWindow.h"
#include "ui_ConsumptionWindow.h"
#include "ui_LoginDialog.h"
#include "ui_MemberQueryWindow.h"
#include "points/ConsumptionRecordsWindow.h"
#include "points/PointsHistoryWindow.h"
#include "text/Gbk.h"
#include "ui/FileDialogs.h"
#include "ui_LossListWindow.h"
#include "ui_AllMembersWindow.h"
#include "ui_ConsumptionRecordsWindow.h"
#include "ui_PointsHistoryWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Answers file dialogs while it lives and keeps the requests.
struct FileDialogs {
    // Installs a process-wide handler that captures `this`. Each file dialog request is appended
    // to `requests` and answered with whatever `next` holds at that moment, so a test sets its
    // answer with choose or cancel before clicking the button that opens the dialog.
    FileDialogs()
    {
        ui::setFileDialogHandler([this](const ui::FileDialogRequest &r) {
            requests.append(r);
            return next;
        });
    }
    // Clears the handler so no dialog opened after this object is deleted reaches the captured
    // `this`.
    ~FileDialogs() { ui::setFileDialogHandler({}); }
    // Accepts the dialog with `path` and a filter index counted from 1 in the order of the filter
    // string: 1 text, 2 CSV, 3 HTM, 4 RTF, 5 XLS.
    void choose(const QString &path, int filterIndex) { next = {true, path, filterIndex}; }
    // A cancelled answer carries no path; the index 1 is returned but has no file to apply to.
    void cancel() { next = {false, QString(), 1}; }
    // Every request seen so far, oldest first; the tests read the last one for its save flag,
    // proposed file name, filter string and preselected filter.
    QList<ui::FileDialogRequest> requests;
    // Answer handed back for every dialog until choose or cancel replaces it; it is
    // default-constructed until one of them is called.
    ui::FileDialogResult next;
};

// Prints from a print preview as an operator does through Qt's own dialogs:
// the preview's print button, the print dialog set to print to `file`, and
// 是 to the dialog's question whether to overwrite it.
class PrintToFile {
public:
    // The 20 ms timer only fires while an event loop runs, which here is the modal loop that each
    // dialog opened by the print button runs inside the click. It keeps polling for the whole life
    // of this object.
    explicit PrintToFile(const QString &file) : file_(file)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
        timer_.start(20);
    }
    // What the dialogs met were: "preview", "print", "overwrite".
    QStringList met;

private:
    // Acts on whichever modal widget is active at each tick. Because a queued click lands only on
    // a later tick, the same dialog can still be active on the next tick; the checks on `met` make
    // the preview and print dialogs act once each. Any message box is taken to be the overwrite
    // question.
    void step()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            met << QStringLiteral("overwrite");
            later(box->button(QMessageBox::Yes));
        } else if (auto *dialog = qobject_cast<QPrintDialog *>(modal)) {
            if (met.contains(QStringLiteral("print")))
                return;
            met << QStringLiteral("print");
            // The file printer comes after the system's printers.
            auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
            // Selects the last entry of the dialog's printer combo box.
            printers->setCurrentIndex(printers->count() - 1);
            // The dialog's file name field decides where the file printer writes, so `file_`
            // becomes the print target.
            dialog->findChild<QLineEdit *>(QStringLiteral("filename"))->setText(file_);
            later(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok));
        } else if (auto *preview = qobject_cast<QPrintPreviewDialog *>(modal)) {
            if (met.contains(QStringLiteral("preview")))
                return;
            met << QStringLiteral("preview");
            // The action's text is looked up through Qt's translation of the same source text, so
            // the match still holds when a translation of Qt's dialogs is loaded.
            const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
            for (QAction *action : preview->findChildren<QAction *>())
                if (action->text() == print) {
                    // Triggering is queued so this step returns before the print dialog starts its
                    // own modal loop.
                    QTimer::singleShot(0, action, &QAction::trigger);
                    return;
                }
        }
    }

    // Each dialog runs its own loop: the click comes after this step returns.
    static void later(QAbstractButton *button) { QTimer::singleShot(0, button, &QAbstractButton::click); }

    // Path typed into the print dialog's file name field.
    QString file_;
    // Drives step; it is a member so polling stops when the object is destroyed.
    QTimer timer_;
};

// A missing or unreadable file yields an empty array, so a comparison of before and after treats
// "no file" as empty content.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads through the grid's row source, the same one used by export and print, in the order it
// currently presents, so sorting shows up in the result.
QStringList gridColumnTexts(const DataGrid *grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid->rows().rowCount(); ++r)
        texts << grid->rows().text(r, column);
    return texts;
}

} // namespace

// Each slot starts on a fresh desk from DeskFixture (set up in init, torn down in cleanup) and
// with its own file dialog stub.
class TestGrids : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    // Builds the desk before the dialog stub, so the stub is installed for everything the slot
    // opens.
    void init();
    // Releases the dialog handler before the desk goes, the reverse of init.
    void cleanup();

    void exportFileNames_data();
    void exportFileNames();
    void exportMessages_data();
    void exportMessages();
    void exportRemembersKindNotName();
    void exportedWorkbookReadsBack();
    void exportedTextIsGbk();
    void printedMemberListPages();
    void printToFileTargets_data();
    void printToFileTargets();
    void rtfFitsThePage_data();
    void rtfFitsThePage();
    void rowsFitTheirFont_data();
    void rowsFitTheirFont();
    void numbersShowWhole_data();
    void numbersShowWhole();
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
    // Inserts one member whose gender is always 男; an omitted job binds as an empty string.
    void addMember(const QString &card, const QString &name, double points, const QString &job = {});
    template <class T>
    T *open(const QString &caption);

    // Owned by the fixture: created in init and deleted in cleanup for each slot.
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
    testExec("insert into 会员卡信息 (会员卡号, 会员姓名, 积分, 职业, 性别) values (:c, :n, :p, :j, '男')",
             {{"c", card}, {"n", name}, {"p", points}, {"j", job}});
}

template <class T>
T *TestGrids::open(const QString &caption)
{
    // The window is handed to the main window; the pointer returned below is found again through
    // the MDI area.
    main_->addChildWindow(new T(), caption);
    // Returns the first sub-window in the MDI area's list whose widget has this title, or null
    // when none matches or the cast to T fails.
    for (QMdiSubWindow *sub : main_->mdiArea->subWindowList())
        if (sub->widget()->windowTitle() == caption)
            return qobject_cast<T *>(sub->widget());
    return nullptr;
}

void TestGrids::exportFileNames_data()
{
    // Each row gives the path typed in the dialog, the chosen filter index and the name
    // exportFileName must produce.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("written");
    // With XLS chosen and no extension, ".xls" is appended: "/tmp/list" becomes "/tmp/list.xls".
    QTest::newRow("no extension") << "/tmp/list" << 5 << "/tmp/list.xls";
    // An extension that already matches the chosen kind is kept, whatever its case.
    QTest::newRow("upper case kept") << "/tmp/list.XLS" << 5 << "/tmp/list.XLS";
    // An extension of another kind is not replaced: ".csv" is appended after ".txt".
    QTest::newRow("other kind appended") << "/tmp/list.txt" << 2 << "/tmp/list.txt.csv";
    // A name that merely ends in the letters "xls" with no dot is also left unchanged.
    QTest::newRow("no dot before") << "/tmp/listxls" << 5 << "/tmp/listxls";
    QTest::newRow("text") << "/tmp/a" << 1 << "/tmp/a.txt";
    QTest::newRow("html") << "/tmp/a.HTM" << 3 << "/tmp/a.HTM";
    QTest::newRow("rtf") << "/tmp/a.doc" << 4 << "/tmp/a.doc.rtf";
}

void TestGrids::exportFileNames()
{
    // Checks the name rule alone, without opening a window or a dialog.
    QFETCH(QString, chosen);
    QFETCH(int, filterIndex);
    QFETCH(QString, written);
    QCOMPARE(exportFileName(chosen, filterIndex), written);
}

void TestGrids::exportMessages_data()
{
    // The three export buttons each show their own wording and title on success; the rows pin down
    // both exactly.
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
    // Chooses the window kind by its caption, so the same steps run against each export button.
    if (window == "全部会员信息")
        excel = open<AllMembersWindow>(window)->ui->exportButton;
    else if (window == "全部挂失历史记录")
        excel = open<LossHistoryWindow>(window)->ui->exportButton;
    else
        excel = open<VerbalLossRecordsWindow>(window)->ui->exportButton;
    // The path has no extension, so the ".xls" checked below can only come from filter index 5.
    const QString path = folder_->file("out");

    // A cancelled dialog must write nothing and ask nothing.
    files_->cancel();
    excel->click();
    QVERIFY(prompts_->asked().isEmpty());
    QVERIFY(!QFile::exists(path + ".xls"));

    // Accepted with the XLS filter; the file and the information box must both appear.
    files_->choose(path, 5);
    excel->click();
    QCOMPARE(prompts_->last(), (ui::MessageRequest{message, title, ui::Icon::Information, ui::Buttons::Ok}));
    QVERIFY(QFile::exists(path + ".xls"));
    // The save dialog proposes "file1" with the XLS entry preselected and lists the five kinds in
    // the order the filter indexes use.
    const ui::FileDialogRequest &r = files_->requests.last();
    QVERIFY(r.save);
    QCOMPARE(r.fileName, QStringLiteral("file1"));
    QCOMPARE(r.filterIndex, 5);
    QCOMPARE(r.filter, QStringLiteral("文本|*.TXT|CSV|*.CSV|HTLM|*.HTM|RTF|*.RTF|XLS|*.XLS"));
}

void TestGrids::exportRemembersKindNotName()
{
    // After an export as CSV (index 2) the next dialog of the same window preselects CSV again,
    // but still proposes "file1" rather than the last name.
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
    // Closing completes through the event loop, so the check is retried until the MDI area is
    // empty; a failure prints the captions still open.
    QTRY_VERIFY2(main_->mdiArea->subWindowList().isEmpty(), qPrintable(captions(main_).join(u',')));
    // A window opened anew preselects filter 5 again, so the remembered kind belongs to the window
    // and not to the program.
    list = open<AllMembersWindow>("全部会员信息");
    list->ui->exportButton->click();
    QCOMPARE(files_->requests.last().filterIndex, 5);
}

void TestGrids::exportedWorkbookReadsBack()
{
    // Members are inserted out of card order; the header click below sorts by card number, giving
    // 1001, 1002, 1003 in the file.
    addMember("1002", "李四", 133.33, "教师");
    addMember("1001", "张三's", 12.5, "厨师");
    addMember("1003", "王五", 3);
    auto *list = open<AllMembersWindow>("全部会员信息");
    list->ui->showAllButton->click();
    // Emits the header signal directly, as a click on column 0 would.
    list->ui->membersGrid->horizontalHeader()->sectionClicked(0);
    // The ".xls" extension matches filter 5, so the name is used as it is.
    const QString path = folder_->file("members.xls");
    files_->choose(path, 5);
    list->ui->exportButton->click();

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QStringList sheets = biff::sheetNames(bytes);
    // One sheet: a title row plus three members makes 4 rows, over the list's 12 columns.
    QCOMPARE(sheets.size(), 1);
    const biff::Sheet sheet = biff::readSheet(bytes, sheets.first());
    QCOMPARE(sheet.rowCount, 4);
    QCOMPARE(sheet.columnCount, 12);
    // Scans every cell and keeps the last one at (r, c); a cell that is missing gives a null
    // QVariant, numbers come back as double and anything else as text.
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
    // The apostrophe in the name is written and read back unchanged.
    QCOMPARE(cell(1, 1).toString(), QStringLiteral("张三's"));
    // Column 6 holds points and column 3 the job; points are stored as numbers, so 12.5 and 133.33
    // compare exactly.
    QCOMPARE(cell(1, 6).toDouble(), 12.5);
    QCOMPARE(cell(2, 6).toDouble(), 133.33);
    QCOMPARE(cell(2, 3).toString(), QStringLiteral("教师"));
    QCOMPARE(cell(3, 1).toString(), QStringLiteral("王五"));
}

void TestGrids::exportedTextIsGbk()
{
    // The member gets gender 男 from addMember, which the third column of the second line expects.
    addMember("1001", "张三", 12.5);
    auto *list = open<AllMembersWindow>("全部会员信息");
    list->ui->showAllButton->click();
    // Filter 1 (text) with no extension writes "m.txt".
    files_->choose(folder_->file("m"), 1);
    list->ui->exportButton->click();
    QFile f(folder_->file("m.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is GBK-encoded with tab-separated fields and CRLF line ends; 12.5 appears between
    // tabs with no trailing zeros.
    const QStringList lines = gbk::fromGbk(f.readAll()).split("\r\n");
    QVERIFY(lines.at(0).startsWith("会员卡号\t会员姓名\t性别"));
    QVERIFY(lines.at(1).startsWith("1001\t张三\t男"));
    QVERIFY(lines.at(1).contains("\t12.5\t"));
}

void TestGrids::printedMemberListPages()
{
    // One transaction around the 150 inserts.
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
    // Prints straight into a PDF printer, bypassing every dialog; printGrid returns the number of
    // pages it produced.
    const int pages = printGrid(list->ui->membersGrid->rows(), memberListPrintSettings(), &printer);
    // 150 rows need at least three pages.
    QVERIFY(pages >= 3);

    // The text layer is checked only where pdftotext is installed; otherwise the slot is skipped
    // after the page count check above.
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed");
    QProcess p;
    p.start(pdftotext, {"-layout", pdf, "-"});
    // Gives pdftotext up to 30 seconds.
    QVERIFY(p.waitForFinished(30000));
    // The CJK font maps some characters to radical forms in the PDF's text layer.
    const QString all = QString::fromUtf8(p.readAllStandardOutput())
                            .normalized(QString::NormalizationForm_KC)
                            .replace(QChar(0x2EDA), QChar(0x9875));
    // pdftotext ends each page with a form feed; SkipEmptyParts drops the empty text after the
    // last one, so there is one text per page.
    const QStringList texts = all.split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(texts.size(), pages);
    // Each page starts with the title 会员档案 and ends with "第k页 共n页", for example "第2页 共3页" on the
    // second of three pages.
    for (int k = 1; k <= pages; ++k) {
        const QStringList lines = texts[k - 1].split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.first().trimmed(), QStringLiteral("会员档案"));
        QCOMPARE(lines.last().trimmed(), QStringLiteral("第%1页 共%2页").arg(k).arg(pages));
    }
    // Every column fits the page: the last column's title is on the page.
    QVERIFY(texts[0].contains("口头挂失标志"));
    // The last member inserted, 会员149, lands on the last page, so no rows are cut off at the end.
    QVERIFY(texts[pages - 1].contains("会员149"));
}

void TestGrids::printToFileTargets_data()
{
    QTest::addColumn<QString>("target");
    // Paths are relative to the test folder; a refused row names one of the program's own files
    // either directly or through a link called list.pdf.
    QTest::addColumn<QString>("leadsTo"); // a symbolic link to this file, or none
    QTest::addColumn<bool>("refused");
    QTest::newRow("database") << "database/database.mdb" << "" << true;
    QTest::newRow("settings") << "myini.ini" << "" << true;
    QTest::newRow("link to database") << "list.pdf" << "database/database.mdb" << true;
    QTest::newRow("link to settings") << "list.pdf" << "myini.ini" << true;
    QTest::newRow("new file") << "list.pdf" << "" << false;
    // old.pdf is created before printing, so the print must replace an existing file.
    QTest::newRow("file replaced") << "old.pdf" << "" << false;
}

// The print dialog's file of the print preview is checked as an export's is:
// one of the program's own files is refused in Chinese and left as it was;
// any other file is written under a temporary name and then put in place.
void TestGrids::printToFileTargets()
{
    // Each row prints the member list through the real preview and print dialogs driven by
    // PrintToFile.
    QFETCH(QString, target);
    QFETCH(QString, leadsTo);
    QFETCH(bool, refused);
    addMember("1001", "张三", 10, "职员");
    const QString path = folder_->file(target);
    // The link is made at the print target, pointing at the protected file.
    if (!leadsTo.isEmpty())
        QVERIFY(QFile::link(folder_->file(leadsTo), path));
    // Content is written so an existing file is in place before printing.
    if (target == "old.pdf") {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The database and settings file bytes are recorded so any write to them, through a link or
    // not, shows up as a difference.
    const QStringList protectedFiles = {folder_->databasePath(), folder_->file("myini.ini")};
    QList<QByteArray> before;
    for (const QString &f : protectedFiles)
        before << bytesOf(f);
    // Empty when the path is not a symbolic link.
    const QString linkBefore = QFileInfo(path).symLinkTarget();
    // The folder listing, hidden and system entries included, shows any temporary file left
    // behind.
    const QStringList folderBefore = QDir(folder_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    struct stat st;
    // lstat reports the link itself rather than its target; 0 marks that nothing was at the path.
    // A link counts as existing, so the link rows also expect the overwrite question.
    const ino_t oldInode = ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;

    auto *list = open<AllMembersWindow>("全部会员信息");
    list->ui->showAllButton->click();
    // Created before the click, because the click only returns after the preview's modal loop
    // ends, and the timer must already be running inside it.
    PrintToFile printing(path);
    list->ui->printButton->click();

    QVERIFY2(printing.met.contains("print"), qPrintable(printing.met.join(u',')));
    // Qt's own question before an existing file is answered 是.
    QCOMPARE(printing.met.contains("overwrite"), oldInode != 0);
    for (int i = 0; i < protectedFiles.size(); ++i)
        QCOMPARE(bytesOf(protectedFiles[i]), before[i]);
    if (refused) {
        // Exactly one message: the refusal, with an error icon, the program's title and a text
        // made only of Chinese characters.
        QCOMPARE(prompts_->asked().size(), 1);
        const ui::MessageRequest box = prompts_->last();
        QCOMPARE(box.icon, ui::Icon::Error);
        QCOMPARE(box.title, ui::applicationTitle());
        QVERIFY2(box.text.contains("是本程序自己的文件，不能写入"), qPrintable(box.text));
        QVERIFY2(chineseOnly(box.text), qPrintable(box.text));
        // A refused print leaves the link pointing where it did and adds no entry to the folder.
        QCOMPARE(QFileInfo(path).symLinkTarget(), linkBefore);
        QCOMPARE(QDir(folder_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), folderBefore);
        return;
    }
    QVERIFY2(prompts_->asked().isEmpty(), qPrintable(prompts_->last().text));
    // An accepted print writes a PDF, which starts with "%PDF".
    QVERIFY(bytesOf(path).startsWith("%PDF"));
    // Put in place by a rename: a new file, and no temporary file left.
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0);
    // A different inode shows the file was put in place by rename and not rewritten in place; for
    // a new file the old value is 0.
    QVERIFY(st.st_ino != oldInode);
    QStringList expected = folderBefore;
    // A new file adds its own name to the listing; a replaced file leaves the listing as it was.
    // The list is sorted to compare with the directory's name order.
    if (!expected.contains(target)) {
        expected << target;
        expected.sort();
    }
    QCOMPARE(QDir(folder_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), expected);
}

void TestGrids::rtfFitsThePage_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("points log") << "points log";
    QTest::newRow("member list") << "member list";
    QTest::newRow("records") << "records";
}

// An RTF export names its paper: A4, on its side when the table is wider
// than an upright page, the table no wider than the width between the
// margins, each column as wide as its title and its widest word (numbers,
// dates and ID numbers never break) in a wide font of 9 points.
void TestGrids::rtfFitsThePage()
{
    // Three identical rows per table with a long address, an 18-character ID number and large
    // negative amounts, so every list is wider than an upright A4 page.
    QFETCH(QString, window);
    for (int i = 0; i < 3; ++i) {
        const QString card = QString::number(20240001 + i);
        testExec("insert into 会员卡信息 (会员卡号, 会员姓名, 性别, 职业, 身份证号, 会员生日, 积分, 地址, 固定电话, "
                 "起用日期, 手机, 口头挂失标志) values (:c, '欧阳明月', '男', '工程师', '44010119900307001X', "
                 "'1990-12-30', -12345.67, '广东省广州市天河区体育西路一百二十三号', '020-87654321', '2024-12-31', "
                 "'13800138000', 0)",
                 {{"c", card}});
        // Ten-digit serial padded with zeros: i = 0 gives "0000000001".
        const QString serial = QString::number(i + 1).rightJustified(10, u'0');
        testExec("insert into 流水记录 (编号, 会员卡号, 会员姓名, 引荐人卡号, 引荐人姓名, 消费类型, 消费项目, 兑换礼品, "
                 "返现金, 增减积分, 日期, 时间, 经手人) values (:s, :c, '欧阳明月', '20230001', '司马相如', '餐饮', "
                 "'中餐', '', 1234.5, -12345.67, '2024-12-31', '23:59:59', '0001')",
                 {{"s", serial}, {"c", card}});
        testExec("insert into 消费记录 (编号, 会员卡号, 会员姓名, 引荐人卡号, 引荐人姓名, 消费类型, 消费项目, 消费金额, "
                 "日期, 时间, 经手人) values (:s, :c, '欧阳明月', '20230001', '司马相如', '餐饮', '清蒸石斑鱼', "
                 "12345.67, '2024-12-31', '23:59:59', '0001')",
                 {{"s", serial}, {"c", card}});
    }
    QPushButton *excel = nullptr;
    DataGrid *grid = nullptr;
    if (window == "member list") {
        auto *w = open<AllMembersWindow>("全部会员信息");
        w->ui->showAllButton->click();
        excel = w->ui->exportButton;
        grid = w->ui->membersGrid;
    } else if (window == "points log") {
        auto *w = open<PointsHistoryWindow>(PointsHistoryWindow::kHistoryCaption);
        excel = w->ui->exportButton;
        grid = w->ui->ledgerGrid;
    } else {
        auto *w = open<ConsumptionRecordsWindow>("查询会员消费记录");
        excel = w->ui->exportButton;
        grid = w->ui->recordsGrid;
    }
    QCOMPARE(grid->rows().rowCount(), 3);
    const QString path = folder_->file("list.rtf");
    // Filter 4 is RTF, and ".rtf" matches it, so the name is kept.
    files_->choose(path, 4);
    excel->click();
    const QByteArray rtf = bytesOf(path);
    QVERIFY(!rtf.isEmpty());

    // Returns the digits after the first occurrence of the control word, or -1. Since digits must
    // follow the word at once, "\\margl" does not match a longer word such as one ending in "sxn".
    auto number = [&rtf](const char *word) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\\\%1(\\d+)").arg(QLatin1String(word)))
                                              .match(QString::fromLatin1(rtf));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const int paperWidth = number("paperw"), paperHeight = number("paperh");
    // The pair is compared unordered: A4 in twips is 11906 by 16838, in either orientation.
    QCOMPARE(std::minmax(paperWidth, paperHeight), std::minmax(11906, 16838));
    // Each of these lists is wider than an upright page.
    QCOMPARE(paperWidth, 16838);
    QVERIFY(rtf.contains("\\landscape"));
    // Width between the margins in twips; the table's right edge must not pass it.
    const int printable = paperWidth - number("margl") - number("margr");
    QVERIFY(number("margl") > 0 && number("margr") > 0);

    // The first row definition runs from "\\trowd" to the first "\\cell" followed by a carriage
    // return and holds one "\\cellx" per column.
    const int rowStart = rtf.indexOf("\\trowd");
    const QByteArray rowDef = rtf.mid(rowStart, rtf.indexOf("\\cell\r", rowStart) - rowStart);
    QList<int> edges;
    // The "\\cellx" values are right edges measured from the left, so a column's width is the
    // difference from the previous edge.
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("\\\\cellx(\\d+)")).globalMatch(QString::fromLatin1(rowDef)))
        edges << m.captured(1).toInt();
    QCOMPARE(edges.size(), grid->rows().columnCount());
    QVERIFY2(edges.last() <= printable, qPrintable(QStringLiteral("%1 > %2").arg(edges.last()).arg(printable)));
    // "\\fs" is in half points: 16 means 8 points.
    const int fontHalfPoints = number("fs");
    QVERIFY(fontHalfPoints >= 16);
    // 9 points: an ideograph 180 twips, other characters at least 0.6 of it,
    // with the cell's gaps (\trgaph60 on both sides).
    for (int c = 0; c < edges.size(); ++c) {
        // Estimates a text's width in twips: characters from U+2E80 up count 180, the rest 108.
        // With `words` set, a space or an ideograph ends the run, so lines may break before each
        // ideograph; digits, dates and ID numbers stay one run. For example, "020-87654321" is 12
        // × 108 = 1296.
        auto widest = [](const QString &text, bool words) {
            double best = 0, run = 0;
            for (const QChar ch : text) {
                const bool wide = ch.unicode() >= 0x2E80;
                if (words && (ch.isSpace() || wide)) {
                    best = std::max(best, run);
                    run = 0;
                }
                run += wide ? 180 : 108;
            }
            return std::max(best, run);
        };
        // Titles are measured as one unbroken run: 会员卡号 needs 4 × 180 = 720.
        double need = widest(grid->rows().title(c), false);
        for (int r = 0; r < grid->rows().rowCount(); ++r)
            need = std::max(need, widest(grid->rows().text(r, c), true));
        const int width = edges[c] - (c ? edges[c - 1] : 0);
        // 120 twips covers the 60-twip gap on each side of the cell.
        QVERIFY2(width >= need + 120, qPrintable(QStringLiteral("%1: %2 twips for %3").arg(grid->rows().title(c)).arg(width).arg(need)));
    }
}

void TestGrids::rowsFitTheirFont_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("categories") << "categories";
    QTest::newRow("login operators") << "login operators";
    QTest::newRow("items editor") << "items editor";
    QTest::newRow("search hits") << "search hits";
}

// A row is higher than the Chinese characters of its font, with room above
// and below them; the search hits show only whole rows.
void TestGrids::rowsFitTheirFont()
{
    QFETCH(QString, list);
    // The same two names go into categories, consumption records and operators, so every list
    // under test has Chinese rows to measure.
    for (const char *name : {"餐饮娱乐", "洗浴"}) {
        testExec("insert into 消费类别 (消费类别, 积分比例) values (:n, 1)", {{"n", QString::fromUtf8(name)}});
        testExec("insert into 消费记录 (编号, 消费项目, 消费金额) values ('0000000001', :n, 8)", {{"n", QString::fromUtf8(name)}});
        testExec("insert into 操作员 (操作员, 姓名, 密码) values (:n, :n, '')", {{"n", QString::fromUtf8(name)}});
    }
    // Five members whose names start with 欧阳, all found by the name search below.
    for (int i = 0; i < 5; ++i)
        addMember(QString::number(3001 + i), QStringLiteral("欧阳%1").arg(i), 0);

    int row = 0;
    QFont font;
    // Holds the login dialog until the measurement ends and deletes it when the slot returns.
    std::unique_ptr<LoginDialog> login;
    if (list == "categories") {
        auto *w = open<CategoriesWindow>("会员消费类别设置");
        QVERIFY(QTest::qWaitForWindowExposed(w->window()));
        // Called after the window is exposed and before row 0 is measured.
        categories::reloadList();
        row = w->ui->categoriesGrid->rowHeight(0);
        font = w->ui->categoriesGrid->font();
    } else if (list == "login operators") {
        login = std::make_unique<LoginDialog>();
        login->show();
        QVERIFY(QTest::qWaitForWindowExposed(login.get()));
        QComboBox *box = login->ui->numberCombo;
        // At least three entries, so row 1 exists.
        QVERIFY(box->count() >= 3);
        row = box->view()->sizeHintForRow(1);
        font = box->view()->font();
    } else if (list == "items editor") {
        auto *w = open<ConsumptionWindow>("会员消费增加积分");
        QVERIFY(QTest::qWaitForWindowExposed(w->window()));
        QTableWidget *items = w->ui->itemsTable;
        items->setCurrentCell(0, 1);
        // Starts the cell editor; the combo box is found either as the index widget or as a child
        // of the viewport.
        items->edit(items->model()->index(0, 1));
        auto *editor = qobject_cast<QComboBox *>(items->indexWidget(items->currentIndex()));
        if (!editor)
            editor = items->viewport()->findChild<QComboBox *>();
        QVERIFY(editor);
        QVERIFY(editor->count() >= 2);
        row = editor->view()->sizeHintForRow(0);
        font = editor->view()->font();
    } else {
        auto *w = open<MemberQueryWindow>("会员查询");
        QVERIFY(QTest::qWaitForWindowExposed(w->window()));
        w->ui->nameEdit->setText("欧阳");
        w->ui->searchNameButton->click();
        QVERIFY(w->ui->hitsPanel->isVisible());
        // Lets pending layout finish before the viewport is measured.
        QApplication::processEvents();
        DataGrid *hits = w->ui->hitsGrid;
        QCOMPARE(hits->rows().rowCount(), 5);
        row = hits->rowHeight(0);
        font = hits->font();
        QVERIFY(hits->viewport()->height() >= row);
        // The hits viewport must be a whole number of rows high, so no row shows cut off.
        QVERIFY2(hits->viewport()->height() % row == 0,
                 qPrintable(QStringLiteral("%1 px for rows of %2").arg(hits->viewport()->height()).arg(row)));
    }
    const QFontMetrics fm(font);
    // Takes the taller of the font's line height and the drawn height of sample Chinese text; the
    // row needs at least 4 pixels more.
    const int glyphs = std::max(fm.height(), fm.boundingRect(QStringLiteral("餐饮娱乐欧阳")).height());
    QVERIFY2(row >= glyphs + 4, qPrintable(QStringLiteral("rows of %1 px for characters of %2").arg(row).arg(glyphs)));
}

void TestGrids::numbersShowWhole_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");
    // The values for one field; `wider` says whether they, or their footer sum, exceed the
    // designed width.
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<bool>("wider");
    QTest::newRow("points log, small") << "points log" << "增减积分" << QList<double>{12.5, -3} << false;
    // Each value alone fits, but the footer sum 216441683 does not.
    QTest::newRow("points log, footer sum") << "points log" << "增减积分" << QList<double>{108220841, 108220842} << true;
    QTest::newRow("points log, cash") << "points log" << "返现金" << QList<double>{1234567.25} << true;
    QTest::newRow("records, small") << "records" << "消费金额" << QList<double>{88, 12.5} << false;
    // The footer sum is 199999999.98.
    QTest::newRow("records, footer sum") << "records" << "消费金额" << QList<double>{99999999.99, 99999999.99} << true;
    QTest::newRow("member list, small") << "member list" << "积分" << QList<double>{100, 2.5} << false;
    QTest::newRow("member list, balance") << "member list" << "积分" << QList<double>{-1234567890.12} << true;
}

// Every footer and every number on screen shows whole: at the designed
// width where it fits, wider where it does not.
void TestGrids::numbersShowWhole()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QList<double>, values);
    QFETCH(bool, wider);
    // Cards count up from 1001 and serials from 1: the first value gets card "1001" and serial
    // "0000000001".
    int n = 0;
    for (const double v : values) {
        const QString card = QString::number(1001 + n++);
        if (window == "member list")
            addMember(card, "张三", v);
        else if (window == "points log")
            testExec(QStringLiteral("insert into 流水记录 (编号, 会员卡号, %1) values (:s, :c, :v)").arg(field),
                     {{"s", QString::number(n).rightJustified(10, u'0')}, {"c", card}, {"v", v}});
        else
            testExec("insert into 消费记录 (编号, 会员卡号, 消费金额) values (:s, :c, :v)",
                     {{"s", QString::number(n).rightJustified(10, u'0')}, {"c", card}, {"v", v}});
    }
    DataGrid *grid = nullptr;
    QVector<GridColumn> designed;
    if (window == "member list") {
        auto *w = open<AllMembersWindow>("全部会员信息");
        w->ui->showAllButton->click();
        grid = w->ui->membersGrid;
        designed = AllMembersWindow::gridColumns();
    } else if (window == "points log") {
        grid = open<PointsHistoryWindow>(PointsHistoryWindow::kHistoryCaption)->ui->ledgerGrid;
        designed = PointsHistoryWindow::gridColumns();
    } else {
        grid = open<ConsumptionRecordsWindow>("查询会员消费记录")->ui->recordsGrid;
        designed = ConsumptionRecordsWindow::gridColumns();
    }
    QVERIFY(QTest::qWaitForWindowExposed(grid->window()));
    QApplication::processEvents();
    QCOMPARE(grid->rows().rowCount(), values.size());

    // The field's position in the designed columns; if it is missing, find_if gives the end and
    // `c` equals the size, which the check below rejects. The grid's column c is taken to be the
    // same column.
    const int c = std::find_if(designed.begin(), designed.end(), [&](const GridColumn &g) { return g.field == field; })
                  - designed.begin();
    QVERIFY(c < designed.size());
    const int width = grid->columnWidth(c);
    const QFontMetrics fm(grid->font());
    QStringList shown;
    for (int r = 0; r < values.size(); ++r)
        shown << grid->tableModel()->text(r, c);
    // The footer is measured too when the column has one.
    if (!grid->footerText(c).isEmpty())
        shown << grid->footerText(c);
    // A cell's text keeps a margin of at least 3 pixels on each side.
    for (const QString &text : shown)
        QVERIFY2(fm.horizontalAdvance(text) + 6 <= width,
                 qPrintable(QStringLiteral("%1 in %2 px").arg(text).arg(width)));
    const int designedWidth = designed[c].width;
    // A wider column must exceed its designed width; otherwise it must equal it, except in the
    // member list.
    if (wider)
        QVERIFY2(width > designedWidth, qPrintable(QString::number(width)));
    else if (window != "member list") // the member list widens its columns by their titles too
        QCOMPARE(width, designedWidth);
}

void TestGrids::sortingReordersLoadedRows()
{
    // Inserted in card order 3, 1, 2, which the grid keeps until a sort.
    addMember("3", "丙", 10, "b");
    addMember("1", "甲", 20, "a");
    addMember("2", "乙", 10, "a");
    auto *list = open<AllMembersWindow>("全部会员信息");
    list->ui->showAllButton->click();
    DataGrid *grid = list->ui->membersGrid;
    // Column positions of points and occupation in the member list.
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
    // The name column's footer counts the rows, and column 0 carries its label.
    QCOMPARE(grid->footerText(1), QStringLiteral("3"));
    // The footer leaves the column titles in view.
    QVERIFY(grid->horizontalHeader()->isVisible());
    QVERIFY(grid->horizontalHeader()->height() > 0);
    // The viewport starts on the row just below the header, so the footer does not push the titles
    // out of view.
    QCOMPARE(grid->viewport()->geometry().top(), grid->horizontalHeader()->geometry().bottom() + 1);
    QCOMPARE(grid->footerText(0), QStringLiteral("合计数量"));
    // The current row stays on its record and is the query's current row.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    QCOMPARE(dm_->membersList.field("会员卡号").asString(), QStringLiteral("1"));
    // After sorting by card, card "1" is row 0, and the current index moves with it.
    grid->tableModel()->sortBy(0, false);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(dm_->membersList.field("会员卡号").asString(), QStringLiteral("1"));
}

void TestGrids::gridsOnOneQueryAgree()
{
    addMember("1", "甲", 1);
    addMember("2", "乙", 2);
    // Two grids on one query: opening, filtering and the current row are all shared through the
    // query.
    DataGrid a, b;
    a.setList(&dm_->membersList);
    b.setList(&dm_->membersList);
    // Opened after both grids are attached; both show its rows without any call on the grids.
    dm_->membersList.open("会员卡信息");
    QCOMPARE(a.model()->rowCount(), 2);
    QCOMPARE(b.model()->rowCount(), 2);
    // Setting the current row in one grid moves it in the other.
    b.setCurrentIndex(b.model()->index(1, 0));
    QCOMPARE(a.currentIndex().row(), 1);
    // Reopening with a filter updates both grids at once.
    dm_->membersList.open("会员卡信息", "会员卡号 = '1'");
    QCOMPARE(a.model()->rowCount(), 1);
    QCOMPARE(gridColumnTexts(&a, 0), gridColumnTexts(&b, 0));
    // Without designed columns the query's own columns are shown and exported.
    QCOMPARE(a.rows().columnCount(), dm_->membersList.columnCount());
    QCOMPARE(a.rows().title(1), QStringLiteral("会员姓名"));
}

void TestGrids::memberListPoints_data()
{
    // Members hold 100, 100.01 and 200 points, and the search keeps only those strictly above the
    // typed number, so 100 drops card 1 and 100.01 drops card 2.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("cards");
    QTest::newRow("strictly more") << "100" << QStringList{"2", "3"};
    // Surrounding blanks are trimmed.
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
    // Return in the points box runs the same search as the button.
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
    // The field list has 8 entries and starts on 会员卡号.
    QCOMPARE(list->ui->fieldCombo->count(), 8);
    QCOMPARE(list->ui->fieldCombo->currentText(), QStringLiteral("会员卡号"));
    list->ui->fieldCombo->setCurrentText("会员姓名");
    list->ui->valueEdit->setText("O'Neil");
    // Matching is exact, and the apostrophe in the value needs no special handling.
    QTest::keyClick(list->ui->valueEdit, Qt::Key_Return);
    QCOMPARE(gridColumnTexts(list->ui->membersGrid, 0), QStringList({"1"}));
    list->ui->fieldCombo->setCurrentText("职业");
    list->ui->valueEdit->setText("厨师");
    list->ui->fieldSearchButton->click();
    QCOMPARE(gridColumnTexts(list->ui->membersGrid, 0), QStringList({"1", "3"}));
    // An empty value finds the members whose field is empty: only card 2, whose job is "".
    list->ui->valueEdit->clear();
    list->ui->fieldSearchButton->click();
    QCOMPARE(gridColumnTexts(list->ui->membersGrid, 0), QStringList({"2"}));
    // None of these searches raise a message.
    QVERIFY(prompts_->asked().isEmpty());
}

void TestGrids::memberListBadPointsReported()
{
    addMember("1", "甲", 1);
    auto *list = open<AllMembersWindow>("全部会员信息");
    list->ui->showAllButton->click();
    // Text that is not a number is reported in an error box under the program's title.
    list->ui->pointsEdit->setText("abc");
    QTest::mouseClick(list->ui->pointsSearchButton, Qt::LeftButton);
    QCOMPARE(prompts_->last(), (ui::MessageRequest{"“abc”不是有效的数值.",
                                                   "Zentavo酒店会员消费积分管理系统", ui::Icon::Error, ui::Buttons::Ok}));
    // The list, which held one row, is left empty, and the window stays open.
    QCOMPARE(list->ui->membersGrid->model()->rowCount(), 0);
    QVERIFY(list->isVisible());
}

void TestGrids::memberListKeepsRowsAcrossOpenings()
{
    addMember("1", "甲", 1);
    auto *list = open<AllMembersWindow>("全部会员信息");
    // A new member list starts empty until 显示全部 is used.
    QCOMPARE(list->ui->membersGrid->model()->rowCount(), 0);
    list->ui->showAllButton->click();
    QCOMPARE(list->ui->membersGrid->model()->rowCount(), 1);
    list->ui->closeButton->click();
    QTRY_VERIFY2(main_->mdiArea->subWindowList().isEmpty(), qPrintable(captions(main_).join(u',')));
    list = open<AllMembersWindow>("全部会员信息");
    // The rows come back when the window is reopened, while the points box starts blank.
    QCOMPARE(list->ui->membersGrid->model()->rowCount(), 1);
    QVERIFY(list->ui->pointsEdit->text().isEmpty());
}

void TestGrids::lossWindowsFollowTheirQuery()
{
    const QDate day(2026, 12, 1);
    // Two spoken-loss records for the same name, plus one formal loss whose original points are 5.
    for (const char *card : {"1001", "1002"})
        testExec("insert into 口头挂失记录 (会员卡号, 会员姓名, 口头挂失日期, 口头挂失时间, 挂失经手人) "
                 "values (:c, '张三', :d, :t, '0001')",
                 {{"c", card}, {"d", day}, {"t", QTime(9, 5, 3)}});
    testExec("insert into 挂失记录 (旧卡号, 新卡号, 会员姓名, 原有积分) values ('1', '2', '张三', 5)");

    auto *verbal = open<VerbalLossRecordsWindow>("口头挂失记录");
    auto *formal = open<LossHistoryWindow>("全部挂失历史记录");
    // Both windows open empty, with their own field lists.
    QCOMPARE(verbal->ui->recordsGrid->model()->rowCount(), 0);
    QCOMPARE(formal->ui->recordsGrid->model()->rowCount(), 0);
    QCOMPARE(verbal->ui->fieldCombo->currentText(), QStringLiteral("会员卡号"));
    QCOMPARE(formal->ui->fieldCombo->count(), 3);

    verbal->ui->showAllButton->click();
    QCOMPARE(gridColumnTexts(verbal->ui->recordsGrid, 0), QStringList({"1001", "1002"}));
    // The date shows without zero padding, the time as hh:mm:ss, and column 5 as an empty string.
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
    // "张" finds nothing although both names contain it; "张三" finds both records.
    QCOMPARE(verbal->ui->recordsGrid->model()->rowCount(), 0);
    verbal->ui->valueEdit->setText("张三");
    verbal->ui->findButton->click();
    QCOMPARE(verbal->ui->recordsGrid->model()->rowCount(), 2);
}

void TestGrids::lossFindUsesOnlyListedFields()
{
    testExec("insert into 挂失记录 (旧卡号, 新卡号, 会员姓名) values ('1', '2', '张三')");
    auto *formal = open<LossHistoryWindow>("全部挂失历史记录");
    formal->ui->showAllButton->click();
    // Text typed into the field box that is not one of its entries is refused with a message, and
    // the rows are left as they were.
    formal->ui->fieldCombo->setEditText("1=1 or 旧卡号");
    formal->ui->valueEdit->setText("x");
    formal->ui->findButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("请从列表中选择查找的字段！"));
    QCOMPARE(formal->ui->recordsGrid->model()->rowCount(), 1);
}

HOTEL_TEST_MAIN(TestGrids)
#include "tst_grids.moc"
