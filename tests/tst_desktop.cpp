// The desktop as an operator sees it: Qt's own dialogs in Chinese, child
// frames with their forms' buttons and sizes, printed lists that fit.

#include "TestSql.h"
#include "HotelTestMain.h"
#include "PromptRecorder.h"
#include "TestFolder.h"

#include "data/DataModule.h"
#include "grid/GridPrint.h"
#include "MainWindow.h"
#include "members/AllMembersWindow.h"
#include "points/ConsumptionWindow.h"
#include "points/RedemptionWindow.h"
#include "ui/ChildWindow.h"
#include "ui/FileDialogs.h"
#include "ui_AllMembersWindow.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>

namespace {

// Runs `check` on the next modal window once it is up, then closes it.
void whenModal(std::function<void(QWidget *)> check)
{
    // Runs on a timer so that the caller can go on into the blocking call that opens the dialog;
    // after 50 ms the check runs inside that dialog's own event loop. A failed QVERIFY here leaves
    // only this lambda, though QTest still records the failure.
    QTimer::singleShot(50, [check = std::move(check)] {
        QWidget *w = QApplication::activeModalWidget();
        QVERIFY(w);
        check(w);
    });
}

// True as soon as one UTF-16 unit lies in U+4E00 to U+9FFF, the CJK Unified Ideographs block. An
// empty text gives false, and so does a text of CJK punctuation or full-width digits alone.
bool hasChinese(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// A window of another group, known to the frame only by its convention.
class PlainChildForm : public ChildWindow {
public:
    // The flags give a system menu and a close button but no minimize or maximize hint, which is
    // why its data row expects both boxes false; 432 x 321 is the designed size that the frame
    // must keep.
    PlainChildForm()
    {
        setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        resize(432, 321);
    }
    // Left empty: this form has nothing to load before it is shown.
    void prepare() override {}
};

} // namespace

// Each test function gets a fresh folder, data module and shown main window from init, and cleanup
// destroys them, so no test sees another test's child frames or rows.
class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileDialogAndOverwriteInChinese();
    void calendarAndStandardButtonsInChinese();
    void printPreviewInChinese();
    void childFramesKeepFlagsAndSize_data();
    void childFramesKeepFlagsAndSize();
    void printedCellsFitTheirColumns();
    void toolButtonPictures();

private:
    // Owned by the test: created in init and deleted in cleanup.
    TestFolder *folder_ = nullptr;
    DataModule *dm_ = nullptr;
    MainWindow *main_ = nullptr;
};

// Creation order: the folder first, then the data module and its connection, then the main window;
// cleanup deletes them in the reverse order. The window is shown at 1400 x 900 so that child
// frames open in a visible area of known size.
void TestDesktop::init()
{
    folder_ = new TestFolder;
    dm_ = new DataModule;
    dm_->connectDatabase(TestFolder::kPassword);
    main_ = new MainWindow;
    main_->resize(1400, 900);
    main_->show();
}

// Reverse of the creation order in init.
void TestDesktop::cleanup()
{
    delete main_;
    delete dm_;
    delete folder_;
}

void TestDesktop::fileDialogAndOverwriteInChinese()
{
    // The export dialog over an existing file: the dialog, its columns and
    // the overwrite question speak Chinese.
    const QString existing = folder_->file("file1.xls");
    // An empty file of that name makes the dialog list a row with size 0, and accepting the name
    // later raises the overwrite question.
    QFile f(existing);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    // These are filled inside the modal callbacks while runFileDialog blocks, and are compared
    // only after it returns.
    QString title, question;
    QStringList columns, questionButtons, cells;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        // The object names "treeView" and "fileNameEdit" belong to Qt's widget-based file dialog;
        // if a native dialog were shown, these lookups would find nothing and the check would
        // fail.
        auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(view);
        for (int c = 0; c < view->model()->columnCount(); ++c)
            columns << view->model()->headerData(c, Qt::Horizontal).toString();
        // The existing file's row: its size, kind and date in Chinese.
        QAbstractItemModel *model = view->model();
        // QFileSystemModel fills in the background, so this waits until the file's row exists
        // before reading it.
        QTRY_VERIFY(!model->match(model->index(0, 0, view->rootIndex()), Qt::DisplayRole, "file1.xls").isEmpty());
        // Columns 1 to 3 of QFileSystemModel are size, type and date modified; together with the
        // name they make the four header columns checked below.
        const QModelIndex row = model->match(model->index(0, 0, view->rootIndex()), Qt::DisplayRole, "file1.xls").first();
        for (int c = 1; c < 4; ++c)
            cells << model->data(row.siblingAtColumn(c)).toString();
        // Scheduled before the accept below, so that its 50 ms timer fires inside the message box
        // that the accept opens.
        whenModal([&](QWidget *box) {
            auto *m = qobject_cast<QMessageBox *>(box);
            QVERIFY(m);
            question = m->text();
            for (QAbstractButton *b : m->buttons())
                questionButtons << b->text();
            // Refusing the overwrite keeps the file dialog open; the reject scheduled below then
            // closes it.
            m->button(QMessageBox::No)->click();
        });
        // Accepting the existing name asks before overwriting it; after the
        // refusal the dialog stays open.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QStringLiteral("file1.xls"));
        // Queued so that the accept runs after this callback has returned, from the dialog's own
        // event loop.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        // The reject 300 ms later closes the dialog after the question has been refused, so
        // runFileDialog returns not accepted.
        QTimer::singleShot(300, dialog, &QDialog::reject);
    });
    ui::FileDialogRequest request;
    request.save = true;
    request.overwritePrompt = true;
    request.initialDir = folder_->path();
    request.filter = QStringLiteral("文本|*.TXT|XLS|*.XLS");
    request.filterIndex = 2;
    request.fileName = QStringLiteral("file1");
    const ui::FileDialogResult result = ui::runFileDialog(request);
    // The title and the question are joined into the failure text so that a failure shows what the
    // dialog said.
    QVERIFY2(!result.accepted, qPrintable(title + question));

    QCOMPARE(title, QStringLiteral("另存为"));
    QCOMPARE(columns.size(), 4);
    for (const QString &c : columns)
        QVERIFY2(hasChinese(c), qPrintable(c));
    QCOMPARE(cells.size(), 3);
    // Both checks together: the locale's own text for an empty file's size must itself contain
    // Chinese.
    QCOMPARE(cells[0], QLocale().formattedDataSize(0));
    QVERIFY2(hasChinese(cells[0]), qPrintable(cells[0]));
    QCOMPARE(cells[1], QStringLiteral("xls 文件"));
    QCOMPARE(cells[2], QLocale().toString(QFileInfo(existing).lastModified(), QLocale::ShortFormat));
    // No Latin letter at all, so neither AM/PM markers nor English month names appear in the date.
    QVERIFY2(!cells[2].contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(cells[2]));
    QVERIFY2(question.contains(QStringLiteral("file1.xls")) && hasChinese(question), qPrintable(question));
    // The overwrite question offers exactly two buttons, and both must be worded in Chinese.
    QCOMPARE(questionButtons.size(), 2);
    for (const QString &b : questionButtons)
        QVERIFY2(hasChinese(b), qPrintable(b));
}

void TestDesktop::calendarAndStandardButtonsInChinese()
{
    // A date picker's calendar: month, weekdays and tips.
    QDateEdit picker;
    picker.setCalendarPopup(true);
    // A December date is used so that the month button's text can be compared exactly below.
    picker.setDate(QDate(2026, 12, 15));
    QCalendarWidget *calendar = picker.calendarWidget();
    QVERIFY(calendar);
    // Selecting the date makes the calendar show that month before its month button is read.
    calendar->setSelectedDate(picker.date());
    auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    QVERIFY(month);
    QCOMPARE(month->text(), QStringLiteral("十二月"));
    // "qt_calendar_calendarview" is the object name of the calendar's internal day grid.
    auto *days = calendar->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(days);
    // The weekday name may be in the model's header or in its row 0, depending on how the header
    // is shown; joining both texts lets either one pass.
    const QString monday = days->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString()
                           + days->model()->data(days->model()->index(0, 1)).toString();
    QVERIFY2(hasChinese(monday), qPrintable(monday));

    // Standard buttons that a window does not word itself.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes
                         | QDialogButtonBox::No);
    // Ok and Cancel are compared exactly; Yes and No only need to contain Chinese.
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QVERIFY(hasChinese(box.button(QDialogButtonBox::Yes)->text()));
    QVERIFY(hasChinese(box.button(QDialogButtonBox::No)->text()));
}

void TestDesktop::printPreviewInChinese()
{
    QPrinter printer;
    QPrintPreviewDialog preview(&printer);
    QStringList english;
    for (QAction *a : preview.findChildren<QAction *>()) {
        // Mnemonic '&' markers are stripped, and actions with no text are skipped. Every other
        // text without Chinese is collected, so that a single failure lists all of them.
        const QString text = a->text().remove(QLatin1Char('&'));
        if (!text.isEmpty() && !hasChinese(text))
            english << text;
    }
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(", "))));
}

void TestDesktop::childFramesKeepFlagsAndSize_data()
{
    // Each row names the main window action to trigger (empty means the form is added directly),
    // the caption expected on the form and its frame, which form's designed size applies, and the
    // expected maximize and minimize boxes.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("maximizeBox");
    QTest::addColumn<bool>("minimizeBox");

    QTest::newRow("member list") << "openAllMembersAction" << "全部会员信息" << 0 << true << true;
    QTest::newRow("consumption") << "openConsumptionAction" << "会员消费增加积分" << 1 << false << true;
    QTest::newRow("redemption") << "openRedemptionAction" << "积分兑换" << 2 << false << true;
    QTest::newRow("another group's window") << "" << "其他窗口" << 3 << false << false;
}

void TestDesktop::childFramesKeepFlagsAndSize()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(int, form);
    QFETCH(bool, maximizeBox);
    QFETCH(bool, minimizeBox);

    // The designed size: the form's size before it is first shown.
    const QSize designed = [form] {
        switch (form) {
        case 0:
            return AllMembersWindow().size();
        case 1:
            return ConsumptionWindow().size();
        case 2:
            return RedemptionWindow().size();
        }
        return PlainChildForm().size();
    }();
    // An empty item adds the form straight through addChildWindow; otherwise the test triggers the
    // main window's action that has that object name.
    if (item.isEmpty())
        main_->addChildWindow(new PlainChildForm, caption);
    else
        main_->action(item.toLatin1().constData())->trigger();
    // The frame that was just opened is the active one.
    QMdiSubWindow *sub = main_->mdiArea->activeSubWindow();
    QVERIFY(sub);
    QCOMPARE(sub->widget()->windowTitle(), caption);
    QCOMPARE(sub->windowTitle(), caption);
    QVERIFY(sub->isVisible());
    // Only the member list may grow wider than designed, and never taller; every other form must
    // keep its designed size exactly.
    if (form == 0) {
        // The member list widens to its columns where the fonts need it.
        QCOMPARE(sub->widget()->height(), designed.height());
        QVERIFY(sub->widget()->width() >= designed.width());
    } else {
        QCOMPARE(sub->widget()->size(), designed);
    }

    // Close and system-menu hints are required for every row; the maximize and minimize hints must
    // match the data row exactly.
    const Qt::WindowFlags flags = sub->windowFlags();
    QCOMPARE(bool(flags & Qt::WindowMaximizeButtonHint), maximizeBox);
    QCOMPARE(bool(flags & Qt::WindowMinimizeButtonHint), minimizeBox);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);

    // The frame's system menu in Chinese, offering only what the buttons offer.
    QVERIFY(sub->systemMenu());
    // Separators are skipped. Every other item must contain Chinese, and the maximize item is
    // visible only when the frame has a maximize box.
    for (QAction *a : sub->systemMenu()->actions()) {
        if (a->isSeparator())
            continue;
        const QString text = a->text().remove(QLatin1Char('&'));
        QVERIFY2(hasChinese(text), qPrintable(text));
        if (text.startsWith(QStringLiteral("最大化")))
            QCOMPARE(a->isVisible(), maximizeBox);
    }

    // The program's own icon, not Qt's.
    QVERIFY(!QApplication::windowIcon().isNull());
    // QIcon has no equality operator, so the two icons are compared as 16-pixel images.
    QCOMPARE(sub->windowIcon().pixmap(16).toImage(), QApplication::windowIcon().pixmap(16).toImage());

    if (caption == QLatin1String("全部会员信息")) {
        // The designed size shows every column of the list.
        auto *list = qobject_cast<AllMembersWindow *>(sub->widget());
        // The list has 12 columns, and their total header length may exceed the viewport's width
        // by at most 8 pixels.
        QHeaderView *header = list->ui->membersGrid->horizontalHeader();
        QCOMPARE(header->count(), 12);
        QVERIFY2(header->length() <= list->ui->membersGrid->viewport()->width() + 8,
                 qPrintable(QStringLiteral("%1 > %2").arg(header->length()).arg(list->ui->membersGrid->viewport()->width())));
        // The list's font lets the designed widths hold an ID number, a
        // long name and the longest title.
        const QFontMetrics cells(list->ui->membersGrid->font());
        // At a 12-pixel font, the sample texts plus 8 pixels (6 for the header text) must fit
        // within 120, 75 and 80 pixels.
        QCOMPARE(list->ui->membersGrid->font().pixelSize(), 12);
        QVERIFY(cells.horizontalAdvance(QStringLiteral("440101197603070012")) + 8 <= 120);
        QVERIFY(cells.horizontalAdvance(QStringLiteral("欧阳尼古拉")) + 8 <= 75);
        QVERIFY(QFontMetrics(header->font()).horizontalAdvance(QStringLiteral("口头挂失标志")) + 6 <= 80);
    }
}

void TestDesktop::printedCellsFitTheirColumns()
{
    // The test is skipped rather than failed on a machine without pdftotext.
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed");
    // Two members with every column filled wide.
    const QList<QStringList> members = {
        {"880012345678", "欧阳尼古拉斯", "男", "高级软件工程师", "440101197603070012", "1976-3-7", "1234.5",
         "广东省广州市天河区珠江新城华夏路十号", "020-87654321", "2026-12-15", "13912345678"},
        {"880012345679", "司马相如", "女", "大学教授", "11010519491231002X", "1949-12-31", "98765.43",
         "北京市朝阳区建国门外大街一号", "010-65001234", "2025-1-1", "18600001111"},
    };
    // The points value is bound as a double, while the other columns are bound as the texts shown.
    for (const QStringList &m : members)
        testExec("insert into 会员卡信息 (会员卡号, 会员姓名, 性别, 职业, 身份证号, 会员生日, 积分, 地址, "
                 "固定电话, 起用日期, 手机) values (:a, :b, :c, :d, :e, :f, :g, :h, :i, :j, :k)",
                 {{"a", m[0]}, {"b", m[1]}, {"c", m[2]}, {"d", m[3]}, {"e", m[4]}, {"f", m[5]},
                  {"g", m[6].toDouble()}, {"h", m[7]}, {"i", m[8]}, {"j", m[9]}, {"k", m[10]}});
    main_->action("openAllMembersAction")->trigger();
    auto *list = qobject_cast<AllMembersWindow *>(main_->mdiArea->activeSubWindow()->widget());
    QVERIFY(list);
    // Showing all rows fills the grid with both inserted members; the count check below proves it.
    list->ui->showAllButton->click();
    const ExportSource &rows = list->ui->membersGrid->rows();
    QCOMPARE(rows.rowCount(), 2);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = folder_->file("list.pdf");
    printer.setOutputFileName(pdf);
    // The list is printed to a PDF, and printGrid must return 1 for these two rows.
    QCOMPARE(printGrid(rows, memberListPrintSettings(), &printer), 1);
    // A second printer with the same settings measures where the columns fall; this gives the left
    // edge of each column plus the right edge of the last, in points, like the pdftotext boxes.
    QPrinter measure(QPrinter::HighResolution);
    measure.setOutputFormat(QPrinter::PdfFormat);
    measure.setOutputFileName(folder_->file("unused.pdf"));
    const QList<double> edges = printedColumnEdges(rows, memberListPrintSettings(), &measure);
    QCOMPARE(edges.size(), rows.columnCount() + 1);

    QProcess p;
    // With -bbox, pdftotext writes an HTML page with one <word> element per word, carrying its box
    // in points.
    p.start(pdftotext, {"-bbox", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    // The CJK font maps some characters to radical forms in the PDF's text layer.
    const QString html = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    struct Word {
        double xMin, xMax;
        QString text;
    };
    QList<Word> words;
    // Only xMin, xMax and the word's text are captured; the vertical coordinates are matched but
    // ignored.
    static const QRegularExpression wordTag(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    for (auto it = wordTag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
    }
    QVERIFY(!words.isEmpty());

    // Every text of the table stands whole in its column.
    const double slack = 0.5;
    // Each non-empty title and cell text must appear as one whole word that lies between its
    // column's edges. The search stops at the first such word, so an equal word elsewhere cannot
    // fail it.
    for (int c = 0; c < rows.columnCount(); ++c) {
        QStringList texts{rows.title(c)};
        for (int r = 0; r < rows.rowCount(); ++r)
            texts << rows.text(r, c);
        for (const QString &text : texts) {
            if (text.isEmpty())
                continue;
            const QString wanted = text.normalized(QString::NormalizationForm_KC);
            bool found = false;
            for (const Word &w : words) {
                if (w.text != wanted)
                    continue;
                found = w.xMin >= edges[c] - slack && w.xMax <= edges[c + 1] + slack;
                if (found)
                    break;
            }
            QVERIFY2(found, qPrintable(QStringLiteral("column %1: %2 [%3, %4]")
                                           .arg(c)
                                           .arg(text)
                                           .arg(edges[c])
                                           .arg(edges[c + 1])));
        }
    }
    // The table spans the page between the margins (2 cm of A4's 595 points).
    QVERIFY(qAbs(edges.first() - 2 * 72 / 2.54) < 1);
    QVERIFY(qAbs(edges.last() - (printer.pageLayout().fullRect(QPageLayout::Point).width() - 2 * 72 / 2.54)) < 1);
}

void TestDesktop::toolButtonPictures()
{
    // One drawn set, every picture a full 32 x 32, so the captions line up.
    const char *buttons[] = {"consumptionToolAction", "openRedemptionAction", "membersToolAction", "openMemberQueryAction",
                             "birthdaysToolAction", "helpToolAction", "lockToolAction", "exitToolAction"};
    // Each listed action must exist, have an icon that fills 32 x 32 rather than a smaller size,
    // and look different from every earlier button's picture.
    QList<QImage> seen;
    for (const char *name : buttons) {
        QAction *a = main_->action(name);
        QVERIFY2(a, name);
        QVERIFY2(!a->icon().isNull(), name);
        QCOMPARE(a->icon().actualSize(QSize(32, 32)), QSize(32, 32));
        const QImage picture = a->icon().pixmap(32, 32).toImage();
        QVERIFY2(!seen.contains(picture), name);
        seen << picture;
    }
}

HOTEL_TEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
