// Consumption categories and the shop and receipt settings window.

#include "db/EngineError.h"
#include "DeskFixture.h"
#include "FileSizeLimit.h"
#include "HotelTestMain.h"
#include "TestSql.h"
#include "PictureTraps.h"

#include "admin/ShopSettingsWindow.h"
#include "admin/CategoriesWindow.h"
#include "admin/EditCategoryDialog.h"
#include "data/DataModule.h"
#include "MainWindow.h"
#include "settings/Settings.h"
#include "text/Gbk.h"
#include "ui/FileDialogs.h"
#include "ui_ShopSettingsWindow.h"
#include "ui_CategoriesWindow.h"
#include "ui_EditCategoryDialog.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

using ui::Answer;
using ui::Buttons;
using ui::Icon;
using ui::MessageRequest;

namespace {

const QString kAdded = QStringLiteral("新增消费类别成功！");
const QString kExists = QStringLiteral("该消费类别名称已经存在！请重新设定一个新的消费类别名称！");
const QString kNotPositive = QStringLiteral("积分比例必须大于零！");
const QString kNoName = QStringLiteral("消费类别名称不能为空！");

// Categories as (name, ratio text) in table order.
QList<QPair<QString, QString>> categories()
{
    // Reads every row of 消费类别 through the same connection the windows use, so rows they write are
    // seen at once. Ratios come back as text, so an empty ratio box saved as 1 compares as "1".
    // There is no order by, so the list follows the table's own row order.
    QList<QPair<QString, QString>> rows;
    Statement s(dataModule->connection, "select * from 消费类别");
    while (s.step())
        rows << qMakePair(s.column("消费类别").asString(), s.column("积分比例").asString());
    return rows;
}

// A statement of the test's own, beside the windows' queries.
void runSql(const QString &sql)
{
    // All setup rows and triggers in these tests go through here, apart from the windows, so a
    // test can change the tables behind an open window.
    testExec(sql);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A missing file yields the "<no file>" marker instead of empty bytes. A before/after
    // comparison then tells "absent" from "emptied", and two absent files still compare equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY and QCOMPARE inside a void helper only return from the helper; the failure is still
    // recorded against the running test.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Closes a child window and lets it go, so the next opening makes a new one.
void closeChild(QWidget *w)
{
    w->close();
    // Deferred deletes normally run only when control returns to the event loop; flushing them
    // here removes a closed window before the test opens the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QByteArray g(const QString &text)
{
    // Encodes with gbk::toGbk, the encoding the settings file and the test receipt are compared
    // in.
    return gbk::toGbk(text);
}

// The settings file's lines as text.
QStringList fileLines()
{
    QString text = gbk::fromGbk(fileBytes(settings::filePath()));
    // The file uses CRLF line ends. A final "x=1\r\n" therefore splits into "x=1" followed by an
    // empty entry, which the next step drops so expected lists need no trailing "".
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Each slot runs between init and cleanup, so every test starts from a freshly set up desk and its
// own EditCategoryDialog.
class TestShop : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addCategory_data();
    void addCategory();
    void nameCheckOnLeavingTheBox();
    void keysOfTheCategoryBoxes();
    void emptyListButtonsDoNothing();
    void deleteCategory();
    void failingDeleteShowsTheErrorBox();
    void modifyCategory();
    void modifyDialogChecks_data();
    void modifyDialogChecks();
    void failingChangeKeepsDialogOpen();

    void settingsShown();
    void saveWritesKeysInOrderAndKeepsOtherLines();
    void saveValues_data();
    void saveValues();
    void longTextsRefusedOrKeptWhole_data();
    void longTextsRefusedOrKeptWhole();
    void unwritableFile();
    void failureMidwayKeepsEarlierKeys();
    void testReceiptIsTheSavedValues();
    void backgroundButton_data();
    void backgroundButton();
    void backgroundOnlyThroughTheButton();
    void backgroundThatIsNoFile_data();
    void backgroundThatIsNoFile();
    void portNamingProgramFileRefused_data();
    void portNamingProgramFileRefused();

private:
    CategoriesWindow *openCategories();
    ShopSettingsWindow *openSettings();

    EditCategoryDialog *dialog_ = nullptr;
};

void TestShop::init()
{
    // The desk is set up with operator "0001" and activated before each test.
    setUpDesk({.operatorNumber = "0001", .activate = true});
    dialog_ = new EditCategoryDialog;
    // The new dialog is stored in editCategoryDialog. The categories window's modify path then
    // shows this very object, which the tests can read and drive through dialog_.
    editCategoryDialog = dialog_;
}

void TestShop::cleanup()
{
    // The test owns the dialog, so it is deleted here before the desk is torn down.
    delete dialog_;
    tearDownDesk();
}

CategoriesWindow *TestShop::openCategories()
{
    return openChild<CategoriesWindow>(main_->ui->openCategoriesAction);
}

ShopSettingsWindow *TestShop::openSettings()
{
    return openChild<ShopSettingsWindow>(main_->ui->openShopSettingsAction, false);
}

void TestShop::addCategory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ratio");
    // Only the text of the last prompt is checked per row; the count check below ensures it is the
    // only one.
    QTest::addColumn<QString>("message");  // the last box asked
    QTest::addColumn<QString>("stored");   // ratio stored under the name; empty: no row added
    QTest::addColumn<QString>("nameAfter");
    QTest::addColumn<QString>("ratioAfter");

    // After a successful add, the name box is empty and the ratio box reads "1". A refused ratio
    // keeps both boxes; a refused name empties the name box and keeps the ratio.
    QTest::newRow("empty ratio is 1") << "洗浴" << "" << kAdded << "1" << "" << "1";
    QTest::newRow("ratio 0.01") << "洗浴" << "0.01" << kAdded << "0.01" << "" << "1";
    QTest::newRow("ratio 2.5") << "洗浴" << "2.5" << kAdded << "2.5" << "" << "1";
    QTest::newRow("blanks kept") << " 洗 浴 " << "3" << kAdded << "3" << "" << "1";
    // The name check is exact. "餐饮 " with a trailing blank is a different name from the existing
    // "餐饮", so it is added.
    QTest::newRow("existing name with a blank is new") << "餐饮 " << "3" << kAdded << "3" << "" << "1";
    QTest::newRow("ratio 0") << "洗浴" << "0" << kNotPositive << "" << "洗浴" << "0";
    QTest::newRow("ratio 0.00") << "洗浴" << "0.00" << kNotPositive << "" << "洗浴" << "0.00";
    // A ratio that does not parse shows a message quoting the box's text, here "“.”不是有效的数值.", and
    // no row is written.
    QTest::newRow("lone point") << "洗浴" << "." << "“.”不是有效的数值." << "" << "洗浴" << ".";
    QTest::newRow("two points") << "洗浴" << "1.2." << "“1.2.”不是有效的数值." << ""
                                << "洗浴" << "1.2.";
    QTest::newRow("empty name") << "" << "3" << kNoName << "" << "" << "3";
    // Example: "餐饮" already exists, so the prompt is kExists, the table keeps its single row, the
    // name box is cleared, and the ratio "3" stays.
    QTest::newRow("existing name") << "餐饮" << "3" << kExists << "" << "" << "3";
}

void TestShop::addCategory()
{
    QFETCH(QString, name);
    QFETCH(QString, ratio);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    QFETCH(QString, nameAfter);
    QFETCH(QString, ratioAfter);

    // One existing category is inserted before the window opens, so the duplicate rows find it in
    // the window's list.
    runSql("insert into 消费类别 values ('餐饮', 10)");
    CategoriesWindow *w = openCategories();
    // A freshly opened window starts with both boxes empty.
    QVERIFY(w->ui->nameEdit->text().isEmpty() && w->ui->ratioEdit->text().isEmpty());
    w->ui->nameEdit->setText(name);
    w->ui->ratioEdit->setText(ratio);
    w->ui->saveButton->click();

    QCOMPARE(prompts_->last().text, message);
    const auto rows = categories();
    if (stored.isEmpty()) {
        // Refused input adds nothing, so only the pre-inserted row remains.
        QCOMPARE(rows.size(), 1);
    } else {
        QCOMPARE(rows.size(), 2);
        // The new row follows the pre-inserted one; the name is stored exactly as typed, blanks
        // included.
        QCOMPARE(rows.at(1), qMakePair(name, stored));
        QCOMPARE(prompts_->last(), (MessageRequest{kAdded, "提示", Icon::Information, Buttons::Ok}));
        // The list shows the new row.
        QCOMPARE(w->ui->categoriesGrid->model()->rowCount(), 2);
    }
    // Exactly one box per press of "保存": a success shows no extra warning, and a refusal shows
    // only its own.
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(w->ui->nameEdit->text(), nameAfter);
    QCOMPARE(w->ui->ratioEdit->text(), ratioAfter);
}

void TestShop::nameCheckOnLeavingTheBox()
{
    runSql("insert into 消费类别 values ('餐饮', 10)");
    CategoriesWindow *w = openCategories();
    // Focus checks need the main window to be active. QTRY_VERIFY waits because the focus arrives
    // through queued events.
    QVERIFY(QTest::qWaitForWindowActive(main_));
    QTRY_VERIFY(w->ui->nameEdit->hasFocus());

    // Passing: an empty box and a name that differs by a blank.
    for (const QString &name : {QString(), QStringLiteral(" 餐饮")}) {
        w->ui->nameEdit->setText(name);
        // Moving focus to the ratio box is what triggers the name check, not a key press or "保存".
        w->ui->ratioEdit->setFocus();
        QVERIFY(prompts_->asked().isEmpty());
        QCOMPARE(w->ui->nameEdit->text(), name);
        // Focus goes back to the name box, so the next round's move to the ratio box really leaves
        // it again.
        w->ui->nameEdit->setFocus();
    }

    // The existing name is cleared before "保存" is pressed.
    w->ui->nameEdit->setText("餐饮");
    w->ui->ratioEdit->setFocus();
    QCOMPARE(prompts_->asked().size(), 1);
    // The duplicate name is reported with an Error icon, unlike the Information box shown after a
    // successful save.
    QCOMPARE(prompts_->last(), (MessageRequest{kExists, "提示", Icon::Error, Buttons::Ok}));
    QVERIFY(w->ui->nameEdit->text().isEmpty());
    // After the warning, focus returns to the emptied name box for a new entry.
    QVERIFY(w->ui->nameEdit->hasFocus());
    QCOMPARE(categories().size(), 1);
}

void TestShop::keysOfTheCategoryBoxes()
{
    CategoriesWindow *w = openCategories();
    QVERIFY(QTest::qWaitForWindowActive(main_));
    w->ui->nameEdit->setFocus();
    w->ui->nameEdit->setText("客房");
    // Return in the name box acts as Tab and moves focus to the ratio box.
    QTest::keyClick(w->ui->nameEdit, Qt::Key_Return);
    QVERIFY(w->ui->ratioEdit->hasFocus());
    // Only digits and the point are typed into the ratio box.
    QTest::keyClicks(w->ui->ratioEdit, "a1,5 -.5x");
    // Trace of "a1,5 -.5x": a, comma, blank, minus and x are dropped; 1, 5, point and 5 are kept,
    // giving "15.5".
    QCOMPARE(w->ui->ratioEdit->text(), QStringLiteral("15.5"));
    QTest::keyClick(w->ui->ratioEdit, Qt::Key_Return);
    QCOMPARE(prompts_->last().text, kAdded);
    QCOMPARE(categories(), (QList<QPair<QString, QString>>{{"客房", "15.5"}}));
    // After saving with Return, focus goes back to the name box for the next category.
    QVERIFY(w->ui->nameEdit->hasFocus());

    // The dialog's ratio box filters alike, and Enter there saves.
    dialog_->ui->nameEdit->setText("客房");
    dialog_->ui->ratioEdit->clear();
    QTest::keyClicks(dialog_->ui->ratioEdit, "2b.5");
    QCOMPARE(dialog_->ui->ratioEdit->text(), QStringLiteral("2.5"));
    QTest::keyClick(dialog_->ui->ratioEdit, Qt::Key_Return);
    QCOMPARE(prompts_->last().text, QStringLiteral("修改消费类别成功！"));
    QCOMPARE(categories(), (QList<QPair<QString, QString>>{{"客房", "2.5"}}));
}

void TestShop::emptyListButtonsDoNothing()
{
    CategoriesWindow *w = openCategories();
    bool dialogShown = false;
    // A modal dialog would block the clicks below. This timer polls every 10 ms and rejects any
    // dialog that appears, so the test records the fact instead of hanging.
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (dialog_->isVisible()) {
            dialogShown = true;
            dialog_->reject();
        }
    });
    watch.start(10);
    w->ui->modifyButton->click();
    w->ui->deleteButton->click();
    QWidget *viewport = w->ui->categoriesGrid->viewport();
    // A double click on the empty grid, which would open the edit dialog on a filled list.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!dialogShown);
    // Neither modify nor delete asks anything when the list has no rows.
    QVERIFY(prompts_->asked().isEmpty());
}

void TestShop::deleteCategory()
{
    runSql("insert into 消费类别 values ('餐饮', 10), ('客房', 1.5), ('洗浴', 2)");
    // A consumption row names 客房, to check that deleting the category leaves existing consumption
    // records untouched.
    runSql("insert into 消费记录 (编号, 会员卡号, 消费类型, 消费金额) values ('0000000001', '1001', '客房', 30)");
    CategoriesWindow *w = openCategories();
    // Row 1 is 客房, the second inserted row.
    dm_->categoriesList.setCurrentRow(1);

    // The Cancel answer covers the confirmation of this first click only; the second click below
    // gets confirmed and deletes.
    prompts_->answer(Answer::Cancel);
    w->ui->deleteButton->click();
    QCOMPARE(prompts_->last(),
             (MessageRequest{"确实删除当前消费类别？该操作不可恢复！", "删除提示", Icon::Question, Buttons::OkCancel}));
    QCOMPARE(categories().size(), 3);

    w->ui->deleteButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"删除当前消费类别成功！", "提示", Icon::Information, Buttons::Ok}));
    // Removing the middle row leaves 餐饮 and 洗浴 in their original order.
    QCOMPARE(categories(), (QList<QPair<QString, QString>>{{"餐饮", "10"}, {"洗浴", "2"}}));
    QCOMPARE(w->ui->categoriesGrid->model()->rowCount(), 2);
    // A consumption keeps the name of its deleted category.
    QCOMPARE(testValue("select 消费类型 from 消费记录").asString(), QStringLiteral("客房"));

    // A row the list still shows, removed meanwhile (数据初始化 at another
    // window): no success, and the list shows the table as it is.
    runSql("delete from 消费类别 where 消费类别 = '洗浴'");
    // The list still shows two rows, so row 1 is the already deleted 洗浴.
    dm_->categoriesList.setCurrentRow(1);
    w->ui->deleteButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"该消费类别已不存在！", "提示", Icon::Error, Buttons::Ok}));
    // The failed delete reloads the list, which drops to the one row the table still has.
    QCOMPARE(w->ui->categoriesGrid->model()->rowCount(), 1);
}

void TestShop::failingDeleteShowsTheErrorBox()
{
    runSql("insert into 消费类别 values ('餐饮', 10), ('客房', 1.5)");
    // The trigger aborts every delete on 消费类别, so the confirmed delete fails inside the database.
    runSql("create trigger refuse before delete on 消费类别 begin select raise(abort, '拒绝删除'); end");
    CategoriesWindow *w = openCategories();
    dm_->categoriesList.setCurrentRow(1);
    w->ui->deleteButton->click();
    // Two boxes: the delete confirmation, then the error report titled with the application title.
    QCOMPARE(prompts_->asked().size(), 2);
    QCOMPARE(prompts_->last(), (MessageRequest{ui::errorReportText(dberror::sentence(dberror::Kind::Constraint)),
                                               ui::applicationTitle(), Icon::Error, Buttons::Ok}));
    // The failed delete leaves both rows as they were.
    QCOMPARE(categories(), (QList<QPair<QString, QString>>{{"餐饮", "10"}, {"客房", "1.5"}}));
}

void TestShop::modifyCategory()
{
    runSql("insert into 消费类别 values ('餐饮', 10), ('客房', 1.5)");
    CategoriesWindow *w = openCategories();
    dm_->categoriesList.setCurrentRow(1);

    bool checked = false;
    // A zero timer fires inside the modal loop the double click starts. The checks and the save
    // happen while the dialog is open; checked shows the callback ran before mouseDClick returned.
    QTimer::singleShot(0, [&] {
        QVERIFY(dialog_->isVisible());
        QCOMPARE(dialog_->windowTitle(), QStringLiteral("消费类别修改"));
        QCOMPARE(dialog_->ui->nameEdit->text(), QStringLiteral("客房"));
        // In modify mode the name is read only, so only the ratio of the chosen row can change.
        QVERIFY(dialog_->ui->nameEdit->isReadOnly());
        QCOMPARE(dialog_->ui->ratioEdit->text(), QStringLiteral("1.5"));
        dialog_->ui->ratioEdit->setText("4");
        dialog_->ui->saveButton->click();
        checked = true;
    });
    // A double click on a row opens it as "修改消费类别" does.
    QWidget *viewport = w->ui->categoriesGrid->viewport();
    // Clicks the cell of row 1 (客房), found through the view's own geometry.
    const QRect second = w->ui->categoriesGrid->visualRect(w->ui->categoriesGrid->model()->index(1, 0));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, second.center());
    QVERIFY(checked);
    // A successful save closes the dialog.
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(prompts_->last(), (MessageRequest{"修改消费类别成功！", "提示", Icon::Information, Buttons::Ok}));
    QCOMPARE(categories(), (QList<QPair<QString, QString>>{{"餐饮", "10"}, {"客房", "4"}}));
    // The list shows the new ratio, its first row current.
    QCOMPARE(dm_->categoriesList.currentRow(), 0);
    QCOMPARE(w->ui->categoriesGrid->model()->index(1, 1).data().toString(), QStringLiteral("4"));
}

void TestShop::modifyDialogChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");

    QTest::newRow("empty ratio is 1") << "客房" << "" << "修改消费类别成功！" << "1";
    QTest::newRow("ratio 0.01") << "客房" << "0.01" << "修改消费类别成功！" << "0.01";
    // The stored ratio "1.5" means the row was not changed; the dialog then stays open.
    QTest::newRow("ratio 0") << "客房" << "0" << kNotPositive << "1.5";
    QTest::newRow("two points") << "客房" << "1.2." << "“1.2.”不是有效的数值." << "1.5";
    // An empty name is refused even with a valid ratio.
    QTest::newRow("empty name") << "" << "3" << kNoName << "1.5";
}

void TestShop::modifyDialogChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, ratio);
    QFETCH(QString, message);
    QFETCH(QString, stored);

    runSql("insert into 消费类别 values ('客房', 1.5)");
    // The dialog is shown directly, without the categories window, so only its own checks are
    // involved.
    dialog_->show();
    dialog_->ui->nameEdit->setText(name);
    dialog_->ui->ratioEdit->setText(ratio);
    dialog_->ui->saveButton->click();
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(prompts_->last().text, message);
    QCOMPARE(categories(), (QList<QPair<QString, QString>>{{"客房", stored}}));
    // The dialog closes exactly when the save succeeded, which is exactly when the stored ratio
    // moved away from 1.5.
    QCOMPARE(dialog_->isVisible(), stored == "1.5");
}

void TestShop::failingChangeKeepsDialogOpen()
{
    runSql("insert into 消费类别 values ('客房', 1.5)");
    // The trigger aborts every update, so the dialog's save fails in the database.
    runSql("create trigger refuse before update on 消费类别 begin select raise(abort, '拒绝修改'); end");
    dialog_->show();
    dialog_->ui->nameEdit->setText("客房");
    dialog_->ui->ratioEdit->setText("3");
    dialog_->ui->saveButton->click();
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(prompts_->last().text, dberror::sentence(dberror::Kind::Constraint));
    // Here the database's sentence is shown alone, with no icon. The failing delete instead wraps
    // it in an error report with the Error icon.
    QCOMPARE(prompts_->last().icon, Icon::None);
    // The dialog stays open after the failure, so the entry can be retried.
    QVERIFY(dialog_->isVisible());
    QCOMPARE(categories(), (QList<QPair<QString, QString>>{{"客房", "1.5"}}));
}

void TestShop::settingsShown()
{
    // These values are written before the window opens, so it must load them from the file on
    // opening.
    settings::writeString(settings::kShopName, "金龙");
    settings::writeString(settings::kSoftwareName, "会员系统");
    settings::writeString(settings::kReceiptTail, "欢迎再来");
    settings::writeString(settings::kPrinterPort, "/dev/usb/lp9");
    settings::writeBool(settings::kPrintReceipt, true);
    ShopSettingsWindow *w = openSettings();
    QCOMPARE(w->windowTitle(), QStringLiteral("店铺名称及小票打印设置"));
    QCOMPARE(w->ui->shopNameEdit->text(), QStringLiteral("金龙"));
    QCOMPARE(w->ui->softwareNameEdit->text(), QStringLiteral("会员系统"));
    // The software name and version have boxes, but they are not shown.
    QVERIFY(!w->ui->softwareNameEdit->isVisible() && !w->ui->softwareVersionEdit->isVisible());
    QCOMPARE(w->ui->receiptTailEdit->toPlainText(), QStringLiteral("欢迎再来"));
    // A stored port missing from the combo's list still becomes its current text.
    QCOMPARE(w->ui->printerPortCombo->currentText(), QStringLiteral("/dev/usb/lp9"));
    // The combo lists four ports, the fourth being "lpt4".
    QCOMPARE(w->ui->printerPortCombo->count(), 4);
    QCOMPARE(w->ui->printerPortCombo->itemText(3), QStringLiteral("lpt4"));
    QVERIFY(w->ui->printReceiptCheckBox->isChecked());
    closeChild(w);

    // Without the keys: "lpt1", switch off, empty boxes.
    QVERIFY(QFile::remove(settings::filePath()));
    w = openSettings();
    QVERIFY(w->ui->shopNameEdit->text().isEmpty());
    QCOMPARE(w->ui->printerPortCombo->currentText(), QStringLiteral("lpt1"));
    QVERIFY(!w->ui->printReceiptCheckBox->isChecked());
}

void TestShop::saveWritesKeysInOrderAndKeepsOtherLines()
{
    // The file has a 店铺名称 key in another section, an unknown key 提醒 in [程序参数], and a later
    // section, so the test shows the save touches only its own keys in [程序参数].
    const QString before = QStringLiteral("; 说明\r\n[其他]\r\n店铺名称=别处\r\n\r\n[程序参数]\r\n数据库密码=")
                           + TestFolder::kPassword + QStringLiteral("\r\n提醒=0\r\n\r\n[尾部]\r\nx=1\r\n");
    writeBytes(settings::filePath(), g(before));
    ShopSettingsWindow *w = openSettings();
    w->ui->shopNameEdit->setText("金龙");
    w->ui->backgroundEdit->setText("/tmp/none.bmp");
    w->ui->sloganEdit->setText("欢迎光临");
    w->ui->receiptTailEdit->setPlainText("谢谢");
    w->ui->printerPortCombo->setEditText("lpt2");
    w->ui->printReceiptCheckBox->setChecked(true);
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"保存成功！", "提示", Icon::Information, Buttons::Ok}));
    // The keys are appended in a fixed order after the section's existing lines and before its
    // closing blank line. [其他]'s 店铺名称 and the other lines stay as they were, and the hidden 软件名称
    // and 软件版本 are still written, empty.
    QCOMPARE(fileLines(), (QStringList{"; 说明", "[其他]", "店铺名称=别处", "", "[程序参数]",
                                       "数据库密码=" + TestFolder::kPassword, "提醒=0", "店铺名称=金龙", "软件名称=",
                                       "软件版本=", "背景图片=/tmp/none.bmp", "广告语=欢迎光临", "小票尾=谢谢",
                                       "打印端口=lpt2", "打印小票=1", "", "[尾部]", "x=1"}));
    // A successful save retitles the main window as shop name plus a fixed suffix and updates its
    // shop name label.
    QCOMPARE(main_->windowTitle(), QStringLiteral("金龙酒店会员消费积分管理系统V5.0"));
    QCOMPARE(main_->shopNameLabel->text(), QStringLiteral("金龙"));
    QVERIFY(main_->shopNameLabel->isVisible());
}

void TestShop::saveValues_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("port");
    // Compared line by line with fileLines; the keys not listed here must still be written.
    QTest::addColumn<QStringList>("lines"); // of the section after the password; empty: nothing written

    QTest::newRow("blanks as a shop name") << "   " << "" << "lpt1"
                                           << QStringList{"店铺名称=   ", "小票尾=", "打印端口=lpt1"};
    QTest::newRow("tail lines run together") << "店" << "AB\nCD" << "lpt3"
                                             << QStringList{"店铺名称=店", "小票尾=ABCD", "打印端口=lpt3"};
    // Line breaks are removed, not turned into blanks, and trailing blanks are kept: "欢迎\n\n再来 "
    // is saved as "欢迎再来 ".
    QTest::newRow("tail of three lines") << "店" << "欢迎\n\n再来 " << "lpt1"
                                         << QStringList{"店铺名称=店", "小票尾=欢迎再来 ", "打印端口=lpt1"};
    QTest::newRow("unlisted port") << "店" << "" << "/var/spool/receipt"
                                   << QStringList{"店铺名称=店", "小票尾=", "打印端口=/var/spool/receipt"};
    // Pasted CR and LF are removed, so the text after the break stays inside the 店铺名称 value
    // instead of becoming a 数据库密码 line of its own.
    QTest::newRow("pasted lines in the shop name") << "金龙\r\n数据库密码=x" << "" << "lpt1"
                                                  << QStringList{"店铺名称=金龙数据库密码=x", "小票尾=", "打印端口=lpt1"};
    QTest::newRow("pasted lines in the port") << "店" << "" << "lpt2\nlpt3"
                                              << QStringList{"店铺名称=店", "小票尾=", "打印端口=lpt2lpt3"};
    // An empty shop name refuses the whole save; blanks alone, as in the first row, are accepted.
    QTest::newRow("empty shop name refused") << "" << "x" << "lpt1" << QStringList{};
}

void TestShop::saveValues()
{
    QFETCH(QString, shop);
    QFETCH(QString, tail);
    QFETCH(QString, port);
    QFETCH(QStringList, lines);

    const QByteArray before = fileBytes(settings::filePath());
    ShopSettingsWindow *w = openSettings();
    w->ui->shopNameEdit->setText(shop);
    w->ui->receiptTailEdit->setPlainText(tail);
    w->ui->printerPortCombo->setEditText(port);
    w->ui->saveButton->click();
    QCOMPARE(prompts_->asked().size(), 1);
    if (lines.isEmpty()) {
        QCOMPARE(prompts_->last(), (MessageRequest{"信息不完整！", "提示", Icon::Error, Buttons::Ok}));
        // A refused save leaves the file byte for byte as it was.
        QCOMPARE(fileBytes(settings::filePath()), before);
        return;
    }
    QCOMPARE(prompts_->last().text, QStringLiteral("保存成功！"));
    const QStringList all = fileLines();
    for (const QString &line : lines)
        QVERIFY2(all.contains(line), qPrintable(line));
    // Every key once, the password as it was.
    QCOMPARE(all.size(), 10);
    QCOMPARE(settings::readString(settings::kDatabasePassword, {}), TestFolder::kPassword);
    // The title uses the shop name with CR and LF removed: "金龙\r\n数据库密码=x" gives "金龙数据库密码=x" plus
    // the fixed suffix.
    QCOMPARE(main_->windowTitle(), QString(shop).remove(u'\r').remove(u'\n') + QStringLiteral("酒店会员消费积分管理系统V5.0"));

    // Read back, the tail is one paragraph of the box.
    closeChild(w);
    w = openSettings();
    // Read back, the tail shows trimmed: the saved "欢迎再来 " shows as "欢迎再来".
    QCOMPARE(w->ui->receiptTailEdit->toPlainText(), QString(tail).remove(u'\n').trimmed());
}

void TestShop::longTextsRefusedOrKeptWhole_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("refusedBox"); // empty: saved
    const QString tailTooLong = QStringLiteral("“小票尾”的内容太长，最多只能保存2047个字节（约1023个汉字），请删减后再保存。");
    // The limit is counted in GBK bytes, where each 尾 takes two. 1023 of them make 2046 bytes and
    // are saved; 1024 make 2048 and are refused.
    QTest::newRow("tail of 2046 bytes") << "店" << QString(1023, u'尾') << QString();
    QTest::newRow("tail of 2048 bytes") << "店" << QString(1024, u'尾') << tailTooLong;
    // 1023 × 2 + 1 = 2047 bytes, exactly the largest size accepted.
    QTest::newRow("tail of 2047 bytes, one of them a blank") << "店" << QString(1023, u'尾') + u'x' << QString();
    // 2048 one-byte characters, over the same 2047-byte limit, refuse the shop name with a message
    // naming its box.
    QTest::newRow("shop name of 2048 bytes")
        << QString(2048, u'a') << "尾"
        << QStringLiteral("“店铺名称”的内容太长，最多只能保存2047个字节（约1023个汉字），请删减后再保存。");
}

// What is saved reads back whole; a text longer than a reader gets is
// refused before anything is written.
void TestShop::longTextsRefusedOrKeptWhole()
{
    QFETCH(QString, shop);
    QFETCH(QString, tail);
    QFETCH(QString, refusedBox);
    const QByteArray before = fileBytes(settings::filePath());
    ShopSettingsWindow *w = openSettings();
    w->ui->shopNameEdit->setText(shop);
    w->ui->receiptTailEdit->setPlainText(tail);
    w->ui->saveButton->click();
    QCOMPARE(prompts_->asked().size(), 1);
    if (!refusedBox.isEmpty()) {
        QCOMPARE(prompts_->last(), (MessageRequest{refusedBox, "提示", Icon::Error, Buttons::Ok}));
        // A refused length writes nothing at all, not even the keys that fit.
        QCOMPARE(fileBytes(settings::filePath()), before);
        return;
    }
    QCOMPARE(prompts_->last().text, QStringLiteral("保存成功！"));
    closeChild(w);
    w = openSettings();
    QCOMPARE(w->ui->receiptTailEdit->toPlainText(), tail);
    // The saved tail comes back unshortened, both through the window and through
    // settings::readString.
    QCOMPARE(settings::readString(settings::kReceiptTail, {}), tail);
}

void TestShop::unwritableFile()
{
    // The old title is set so the test can show that a failed save leaves it unchanged.
    main_->setShopName("原名");
    ShopSettingsWindow *w = openSettings();
    // A folder in the file's place cannot be written, not even by root.
    QVERIFY(QFile::remove(settings::filePath()));
    // The directory replaces the file after the window has opened, so loading still worked and
    // only the save fails.
    QVERIFY(QDir().mkdir(settings::filePath()));
    w->ui->shopNameEdit->setText("金龙");
    w->ui->saveButton->click();
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(prompts_->last(), (MessageRequest{"保存失败！", "提示", Icon::Error, Buttons::Ok}));
    // After the failure the main window keeps its old shop name in the title.
    QCOMPARE(main_->windowTitle(), QStringLiteral("原名酒店会员消费积分管理系统V5.0"));
}

void TestShop::failureMidwayKeepsEarlierKeys()
{
    settings::writeString(settings::kShopName, "旧店");
    settings::writeString(settings::kSlogan, "旧语");
    settings::writeString(settings::kReceiptTail, "旧尾");
    settings::writeString(settings::kPrinterPort, "lpt4");
    main_->setShopName("旧店");
    ShopSettingsWindow *w = openSettings();
    w->ui->shopNameEdit->setText("新店");
    w->ui->sloganEdit->setText("新语");
    // The tail is too long for the file size allowed; the keys before it fit.
    w->ui->receiptTailEdit->setPlainText(QString(2000, u'x'));
    w->ui->printerPortCombo->setEditText("lpt2");
    {
        // The limit lasts only for this click. Allowing the current size plus 400 bytes lets the
        // shop name and slogan be written but not the 2000-byte tail.
        const FileSizeLimit limit(fileBytes(settings::filePath()).size() + 400);
        w->ui->saveButton->click();
    }
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(prompts_->last(), (MessageRequest{"保存失败！", "提示", Icon::Error, Buttons::Ok}));
    // Keys are written one at a time in order, and the first failure stops the rest. The shop name
    // and slogan hold their new values; the tail and port keep their old ones, and the password
    // survives.
    QCOMPARE(settings::readString(settings::kShopName, {}), QStringLiteral("新店"));
    QCOMPARE(settings::readString(settings::kSlogan, {}), QStringLiteral("新语"));
    QCOMPARE(settings::readString(settings::kReceiptTail, {}), QStringLiteral("旧尾"));
    QCOMPARE(settings::readString(settings::kPrinterPort, {}), QStringLiteral("lpt4"));
    QCOMPARE(settings::readString(settings::kDatabasePassword, {}), TestFolder::kPassword);
    // A save that failed partway does not retitle the main window, even though the new shop name
    // reached the file.
    QCOMPARE(main_->windowTitle(), QStringLiteral("旧店酒店会员消费积分管理系统V5.0"));
}

void TestShop::testReceiptIsTheSavedValues()
{
    // An ordinary file in the test folder stands in for the printer device, so the receipt bytes
    // can be read back.
    const QString device = folder_->file("receipt.txt");
    ShopSettingsWindow *w = openSettings();
    w->ui->shopNameEdit->setText("金龙");
    w->ui->receiptTailEdit->setPlainText("谢谢光临");
    w->ui->printerPortCombo->setEditText(device);
    // The test print below still runs with 打印小票 off.
    w->ui->printReceiptCheckBox->setChecked(false);
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("保存成功！"));

    // Edits not saved do not reach the test receipt.
    w->ui->shopNameEdit->setText("别的店");
    w->ui->receiptTailEdit->setPlainText("别的尾");
    w->ui->printerPortCombo->setEditText(folder_->file("other.txt"));
    // The test print uses the values saved in the file, not the boxes' current text, so other.txt
    // must never be created.
    w->ui->printTestButton->click();

    // The shop name line is indented with 14 blanks, and the saved tail is its own line. The final
    // bytes are compared as raw bytes.
    const QByteArray expected = g("          欢 迎 光 临\r\n") + g(QString(14, u' ') + "金龙\r\n")
                                + g("~~~~~~~POS打印机测试通过~~~~~~~\r\n") + g("谢谢光临\r\n")
                                + g("~~~~~~~~~~~ 谢谢惠顾 ~~~~~~~~~~~\r\n")
                                + QByteArray::fromHex("1b70070d0a" "0b1b4a8c0d0a" "0a0d0a");
    QCOMPARE(fileBytes(device), expected);
    QVERIFY(!QFile::exists(folder_->file("other.txt")));
    // The only box is the save's success message; the test print reports nothing.
    QCOMPARE(prompts_->asked().size(), 1);
}

void TestShop::backgroundButton_data()
{
    QTest::addColumn<QString>("chosen");  // file the dialog returns; empty: cancelled
    QTest::addColumn<QString>("inBox");   // what the box held before
    QTest::addColumn<bool>("picture");

    // "picture chosen" loads new.bmp; the cancelled rows keep whatever the box held.
    QTest::newRow("picture chosen") << "image/new.bmp" << "" << true;
    QTest::newRow("cancelled, box holds a picture") << "" << "image/new.bmp" << true;
    QTest::newRow("cancelled, empty box") << "" << "" << false;
    // note.bmp has a picture's suffix but holds text, so loading it fails.
    QTest::newRow("not a picture") << "image/note.bmp" << "" << false;
    QTest::newRow("no such file") << "image/gone.jpg" << "" << false;
}

void TestShop::backgroundButton()
{
    QFETCH(QString, chosen);
    QFETCH(QString, inBox);
    QFETCH(bool, picture);

    QVERIFY(QDir().mkpath(folder_->file("image")));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QVERIFY(image.save(folder_->file("image/old.bmp"), "BMP"));
    QVERIFY(image.save(folder_->file("image/new.bmp"), "BMP"));
    writeBytes(folder_->file("image/note.bmp"), "not a picture");
    // A picture is loaded first, so each row can show whether the chosen path replaces or clears
    // it.
    main_->loadBackground(folder_->file("image/old.bmp"));
    QVERIFY(main_->mdiArea->hasPicture());

    ShopSettingsWindow *w = openSettings();
    const QString inBoxPath = inBox.isEmpty() ? QString() : folder_->file(inBox);
    w->ui->backgroundEdit->setText(inBoxPath);
    ui::FileDialogRequest asked;
    // Stands in for the file dialog. On cancel it returns the name the dialog was opened with and
    // accepted false.
    ui::setFileDialogHandler([&](const ui::FileDialogRequest &r) {
        asked = r;
        ui::FileDialogResult result;
        result.accepted = !chosen.isEmpty();
        result.fileName = chosen.isEmpty() ? r.fileName : folder_->file(chosen);
        return result;
    });
    w->ui->chooseBackgroundButton->click();
    // Resets the handler, so a later test gets the default file dialog again.
    ui::setFileDialogHandler({});

    // The dialog asked for is an open dialog, not a save dialog, with the filter "所有文件|*.*".
    QVERIFY(!asked.save);
    QCOMPARE(asked.filter, QStringLiteral("所有文件|*.*"));
    const QString path = chosen.isEmpty() ? inBoxPath : folder_->file(chosen);
    QCOMPARE(w->ui->backgroundEdit->text(), path);
    // Written at once, without "保存"; nothing is reported.
    QCOMPARE(settings::readString(settings::kBackground, "<none>"), path);
    // The path replaces the loaded background. A path that is empty, missing or not a picture
    // leaves no picture, not the old one.
    QCOMPARE(main_->mdiArea->hasPicture(), picture);
    QVERIFY(prompts_->asked().isEmpty());
}

void TestShop::backgroundOnlyThroughTheButton()
{
    QVERIFY(QDir().mkpath(folder_->file("image")));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QVERIFY(image.save(folder_->file("image/old.bmp"), "BMP"));
    main_->loadBackground(folder_->file("image/old.bmp"));
    ShopSettingsWindow *w = openSettings();

    // A path saved with "保存" waits for the next start.
    w->ui->shopNameEdit->setText("店");
    w->ui->backgroundEdit->setText(folder_->file("image/missing.bmp"));
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("保存成功！"));
    // "保存" writes the background path, but the picture on screen stays as loaded.
    QCOMPARE(settings::readString(settings::kBackground, {}), folder_->file("image/missing.bmp"));
    QVERIFY(main_->mdiArea->hasPicture());

    // "..." with a file that cannot be written: the write error, and the picture stays.
    QVERIFY(QFile::remove(settings::filePath()));
    // A directory in the settings file's place makes the write made by "..." fail.
    QVERIFY(QDir().mkdir(settings::filePath()));
    ui::setFileDialogHandler([](const ui::FileDialogRequest &r) { return ui::FileDialogResult{false, r.fileName, 1}; });
    w->ui->chooseBackgroundButton->click();
    ui::setFileDialogHandler({});
    QCOMPARE(prompts_->last().icon, Icon::Error);
    // The write error names the settings file, myini.ini.
    QVERIFY(prompts_->last().text.contains("myini.ini"));
    // With the write failed, the old background stays on screen.
    QVERIFY(main_->mdiArea->hasPicture());
}

void TestShop::backgroundThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("file larger than a picture") << "oversized";
}

// Chosen with "...", a FIFO neither hangs the window nor is read, and
// neither it nor an oversized file loads; the path is still written.
void TestShop::backgroundThatIsNoFile()
{
    QFETCH(QString, kind);
    QVERIFY(QDir().mkpath(folder_->file("image")));
    const QString path = folder_->file("image/trap.bmp");
    const PictureTrap trap(kind, path);
    // PictureTrap creates the FIFO or oversized file at path; this check shows it exists before
    // the button is pressed.
    QVERIFY(trap.made());
    ShopSettingsWindow *w = openSettings();
    ui::setFileDialogHandler([&](const ui::FileDialogRequest &) { return ui::FileDialogResult{true, path, 1}; });
    w->ui->chooseBackgroundButton->click();
    ui::setFileDialogHandler({});
    // The 50 ms wait gives any queued loading a chance to run before the checks.
    QTest::qWait(50);
    QCOMPARE(settings::readString(settings::kBackground, {}), path);
    QVERIFY(!main_->mdiArea->hasPicture());
    // fed() of 0 shows nothing was read from the trap.
    QCOMPARE(trap.fed(), 0);
    QVERIFY(prompts_->asked().isEmpty());
}

void TestShop::portNamingProgramFileRefused_data()
{
    // Relative ports are resolved against the working folder, which the test switches to the
    // program folder.
    QTest::addColumn<QString>("port"); // below the program folder, which is the working folder
    QTest::addColumn<QString>("link"); // made first, leading to this file of the folder
    QTest::newRow("the database") << "database/database.mdb" << "";
    // The ".." and "." parts must be resolved before the port is compared with the database path.
    QTest::newRow("the database by a longer way") << "image/../database/./database.mdb" << "";
    QTest::newRow("the settings file") << "myini.ini" << "";
    // "<folder>" is replaced with the test folder's absolute path below.
    QTest::newRow("the settings file, absolute") << "<folder>/myini.ini" << "";
    QTest::newRow("a link to the database") << "port.txt" << "database/database.mdb";
    QTest::newRow("a link to the settings file") << "port.txt" << "myini.ini";
    // The link's target need not exist: the journal file is absent, yet a port leading to it is
    // still refused.
    QTest::newRow("a link to the database folder's journal") << "port.txt" << "database/database.mdb-journal";
}

// The receipt port never names one of the program's own files: refused
// with a message, nothing written.
void TestShop::portNamingProgramFileRefused()
{
    QFETCH(QString, port);
    QFETCH(QString, link);
    port.replace("<folder>", folder_->path());
    if (!link.isEmpty())
        QVERIFY(QFile::link(folder_->file(link), folder_->file(port)));
    const QString working = QDir::currentPath();
    // If this check fails, the test stops before the working folder changes, so nothing needs
    // restoring.
    QVERIFY(QDir::setCurrent(folder_->path()));
    ShopSettingsWindow *w = openSettings();
    const QByteArray settingsBefore = fileBytes(settings::filePath());
    const QByteArray databaseBefore = fileBytes(folder_->databasePath());
    w->ui->shopNameEdit->setText("新店");
    w->ui->printerPortCombo->setEditText(port);
    w->ui->saveButton->click();
    // The working folder is restored right after the save, before any check that could end the
    // test early.
    QDir::setCurrent(working);
    // The message quotes the port exactly as typed, the "..", "." and absolute forms included.
    const ui::MessageRequest refused{QStringLiteral("打印端口“%1”是本程序自己的文件，不能作为打印端口，请重新填写。").arg(port),
                                     "提示", Icon::Error, ui::Buttons::Ok};
    // The refusal is the only box; no success or write error follows it.
    QCOMPARE(prompts_->asked(), QList<ui::MessageRequest>{refused});
    QCOMPARE(fileBytes(settings::filePath()), settingsBefore);
    QCOMPARE(fileBytes(folder_->databasePath()), databaseBefore);
    // No write went through the journal link, since its target was never created.
    QVERIFY(!QFile::exists(folder_->file("database/database.mdb-journal")));
}

HOTEL_TEST_MAIN(TestShop)
#include "tst_shop.moc"
