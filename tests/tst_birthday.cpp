// The birthday reminder: the day lists over the turn of months and years,
// the switch written on close, and the reminder after start-up.

#include "DeskFixture.h"
#include "HotelTestMain.h"
#include "TestSql.h"


#include "admin/BirthdayWindow.h"
#include "data/DataModule.h"
#include "login/LoginDialog.h"
#include "MainWindow.h"
#include "settings/Settings.h"
#include "core/Clock.h"
#include "ui_LoginDialog.h"
#include "ui_MainWindow.h"
#include "ui_BirthdayWindow.h"

#include <QTest>
#include <QTimer>

namespace {

// Card number and 生日 of each member, in table order.
const QList<std::pair<const char *, QVariant>> kMembers = {
    {"A", "1-1"},  {"B", "12-30"}, {"C", "01-01"}, {"D", "12-31"}, {"E", ""},   {"F", QVariant()},
    {"G", "2-29"}, {"H", "1-2"},   {"I", "1-3"},   {"J", "1-4"},   {"K", "12-30"}, {"L", "3-1"},
    {"M", "2-27"}, {"N", "12-3"},
};

// Reads the 会员卡号 column of every row of the shared dataModule->birthdaysList, in row order. The
// result is the list the window is showing, so it can be compared with an expected card order.
QStringList listed(BirthdayWindow *form)
{
    QStringList cards;
    ListModel &q = dataModule->birthdaysList;
    for (int r = 0; r < q.rowCount(); ++r)
        cards << q.text(r, q.columnIndex("会员卡号"));
    Q_UNUSED(form);
    return cards;
}

void loginWhenAsked()
{
    // A zero-delay timer is used because start() shows the login dialog modally and blocks until
    // it closes. The callback runs inside that modal loop, finds the dialog as the active modal
    // widget and presses its enter button. It must therefore be queued before start() is called.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->ui->enterButton->click();
    });
}

} // namespace

// Each test gets a fresh desk from DeskFixture through init() and cleanup(), which QtTest calls
// around every test function. Tests drive the main window's action and the birthday form's
// buttons, then read back the shared list, the settings file and the recorded prompts.
class TestBirthday : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dayTexts_data();
    void dayTexts();
    void lists_data();
    void lists();
    void windowAndColumns();
    void switchWrittenOnClose();
    void unwritableSettingsKeepWindowOpen();
    void endingTheProgramWritesNothing();
    void reminderAtStart_data();
    void reminderAtStart();

private:
    BirthdayWindow *open();
};

void TestBirthday::init()
{
    // The 14 members of kMembers are inserted after the desk is set up. E (empty text), F (null)
    // and C ("01-01", with leading zeros) appear in no expected list, so they never match a day
    // text.
    setUpDesk();
    for (const auto &[card, day] : kMembers)
        testExec("insert into 会员卡信息 (会员卡号, 生日) values (:c, :d)", {{"c", card}, {"d", day}});
}

void TestBirthday::cleanup()
{
    tearDownDesk();
}

BirthdayWindow *TestBirthday::open()
{
    // Triggering the action either creates the window or brings an existing one forward. Then the
    // first visible sub-window holding a BirthdayWindow is returned, or nullptr if there is none.
    // A frame that is in the list but not visible does not count.
    main_->ui->openBirthdaysAction->trigger();
    for (QMdiSubWindow *sub : main_->mdiArea->subWindowList())
        if (auto *form = qobject_cast<BirthdayWindow *>(sub->widget()); form && sub->isVisible())
            return form;
    return nullptr;
}

void TestBirthday::dayTexts_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("texts");
    // The list starts with today itself and runs over the turn of the year: 12-30 for three days
    // gives 12-30, 12-31, 1-1.
    QTest::newRow("year end") << QDate(2026, 12, 30) << 3 << QStringList{"12-30", "12-31", "1-1"};
    QTest::newRow("month end, five") << QDate(2026, 4, 29) << 5 << QStringList{"4-29", "4-30", "5-1", "5-2", "5-3"};
    // 2-29 exists only in a leap year. In 2025 the third day after 2-27 is 3-1 instead.
    QTest::newRow("leap year") << QDate(2024, 2, 27) << 3 << QStringList{"2-27", "2-28", "2-29"};
    QTest::newRow("common year") << QDate(2025, 2, 27) << 3 << QStringList{"2-27", "2-28", "3-1"};
    QTest::newRow("no leading zeros") << QDate(2026, 1, 9) << 3 << QStringList{"1-9", "1-10", "1-11"};
}

void TestBirthday::dayTexts()
{
    QFETCH(QDate, today);
    QFETCH(int, days);
    QFETCH(QStringList, texts);
    // dayTexts is static, so the day lists are checked without any window or database.
    QCOMPARE(BirthdayWindow::dayTexts(today, days), texts);
}

void TestBirthday::lists_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("three");
    QTest::addColumn<QStringList>("five");
    // For 12-30, three days gives 12-30, 12-31, 1-1, which matches B and K (12-30), D (12-31) and
    // A (1-1). Five days adds 1-2 and 1-3, which brings in H and I. J (1-4) stays out, as does C
    // with "01-01".
    QTest::newRow("12-30") << QDate(2026, 12, 30) << QStringList{"A", "B", "D", "K"}
                           << QStringList{"A", "B", "D", "H", "I", "K"};
    QTest::newRow("2-27 of a leap year") << QDate(2024, 2, 27) << QStringList{"G", "M"}
                                         << QStringList{"G", "L", "M"};
    // In a common year G (2-29) is never listed. With 2-28 followed by 3-1, L appears already in
    // the three-day list.
    QTest::newRow("2-27 of a common year") << QDate(2025, 2, 27) << QStringList{"L", "M"}
                                           << QStringList{"L", "M"};
    // The match is on the whole text. "12-3" lists only N, not B or K with "12-30".
    QTest::newRow("12-3, not 12-30") << QDate(2026, 12, 3) << QStringList{"N"} << QStringList{"N"};
}

void TestBirthday::lists()
{
    QFETCH(QDate, today);
    QFETCH(QStringList, three);
    QFETCH(QStringList, five);
    // The clock is fixed before the window opens because the window takes today from appclock when
    // it fills the list.
    appclock::setNowForTests(QDateTime(today, QTime(8, 0)));
    BirthdayWindow *form = open();
    QVERIFY(form);
    QCOMPARE(listed(form), three);
    form->ui->fiveDaysButton->click();
    QCOMPARE(listed(form), five);
    form->ui->threeDaysButton->click();
    QCOMPARE(listed(form), three);
    // Building the lists raises no message.
    QVERIFY(prompts_->asked().isEmpty());
}

void TestBirthday::windowAndColumns()
{
    appclock::setNowForTests(QDateTime(QDate(2026, 12, 30), QTime(8, 0)));
    BirthdayWindow *form = open();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("会员生日提醒"));
    // The frame, which is the form's parent widget, sits at x 200 on the MDI area.
    QCOMPARE(form->parentWidget()->pos(), QPoint(200, 0));
    QStringList titles;
    QList<int> widths;
    for (const GridColumn &c : form->ui->birthdaysGrid->tableModel()->columns()) {
        titles << c.title;
        widths << c.width;
    }
    QCOMPARE(titles, (QStringList{"会员卡号", "会员姓名", "会员生日", "固定电话", "手机"}));
    QCOMPARE(widths, (QList<int>{100, 100, 100, 120, 130}));
    // Found again, the window is only brought forward: the list stays.
    form->ui->fiveDaysButton->click();
    // Opening again while the window exists returns the same form. Its list still has the six
    // five-day rows (A B D H I K) and is not reset to the four three-day rows.
    QCOMPARE(open(), form);
    QCOMPARE(dataModule->birthdaysList.rowCount(), 6);
}

void TestBirthday::switchWrittenOnClose()
{
    // The checkbox is seeded from main_->remindOnStart when the form opens.
    main_->remindOnStart = true;
    BirthdayWindow *form = open();
    QVERIFY(form->ui->remindOnStartCheckBox->isChecked());
    form->ui->remindOnStartCheckBox->setChecked(false);
    form->ui->exitButton->click();
    // Posted deferred deletes are flushed so that the closed form is really gone before the
    // setting is read and before the next open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(settings::readString(settings::kRemind, "none"), QStringLiteral("0"));

    // The next opening in the run starts from the value read at start-up.
    form = open();
    QVERIFY(form);
    // The close wrote "0" but did not change main_->remindOnStart, so the new form is checked
    // again.
    QVERIFY(form->ui->remindOnStartCheckBox->isChecked());
    form->parentWidget()->close(); // the frame's close box
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A close with the box left unchanged writes "1", so every close writes the current state, not
    // only a change. Closing through the frame's close box writes the same way as the exit button.
    QCOMPARE(settings::readString(settings::kRemind, "none"), QStringLiteral("1"));
    QVERIFY(main_->mdiArea->subWindowList().isEmpty());

    main_->remindOnStart = false;
    form = open();
    QVERIFY(!form->ui->remindOnStartCheckBox->isChecked());
}

void TestBirthday::unwritableSettingsKeepWindowOpen()
{
    BirthdayWindow *form = open();
    // Replacing the settings file with a directory of the same path makes the write on close fail.
    QVERIFY(QFile::remove(settings::filePath()));
    QVERIFY(QDir().mkpath(settings::filePath()));
    form->ui->exitButton->click();
    // The failed write gives exactly one error prompt naming the ini file. The form stays open and
    // is the one found by the next open().
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(prompts_->last().icon, ui::Icon::Error);
    QVERIFY(prompts_->last().text.contains(QStringLiteral("myini.ini")));
    QVERIFY(form->isVisible());
    QCOMPARE(open(), form);
}

void TestBirthday::endingTheProgramWritesNothing()
{
    BirthdayWindow *form = open();
    form->ui->remindOnStartCheckBox->setChecked(false);
    // Destroying the main window with the form still open writes nothing, so the read falls back
    // to its default "none". main_ is cleared so it no longer points at the destroyed window.
    delete main_;
    main_ = nullptr;
    QCOMPARE(settings::readString(settings::kRemind, "none"), QStringLiteral("none"));
}

void TestBirthday::reminderAtStart_data()
{
    QTest::addColumn<QString>("remind");
    QTest::addColumn<bool>("flag19");
    QTest::addColumn<bool>("opens");
    // A null remind leaves the key unwritten. The reminder opens when the key is missing or "1"
    // and the operators' "19" column is left as set up. It stays closed for "0", or when that
    // column is 0 even though the key is "1".
    QTest::newRow("no key") << QString() << true << true;
    QTest::newRow("on") << "1" << true << true;
    QTest::newRow("off") << "0" << true << false;
    QTest::newRow("on, no flag 19") << "1" << false << false;
}

void TestBirthday::reminderAtStart()
{
    QFETCH(QString, remind);
    QFETCH(bool, flag19);
    QFETCH(bool, opens);
    // The fixture's main window is destroyed and the connection closed so that a new MainWindow
    // goes through start-up from the beginning, reading the settings written below.
    delete main_;
    dm_->connection.close();
    if (!remind.isNull())
        settings::writeString(settings::kRemind, remind);
    if (!flag19) {
        // The connection is reopened only to clear column "19" for every operator, because it was
        // closed above.
        dm_->connectDatabase(TestFolder::kPassword);
        testExec("update 操作员 set \"19\" = 0");
    }
    main_ = new MainWindow;
    loginWhenAsked();
    QVERIFY(main_->start());
    main_->show();
    // Right after start() there is no sub-window yet. The reminder appears later from the event
    // loop, which is why QTRY_COMPARE polls for it.
    QVERIFY(main_->mdiArea->subWindowList().isEmpty());
    if (opens) {
        QTRY_COMPARE(main_->mdiArea->subWindowList().size(), 1);
        QCOMPARE(main_->mdiArea->subWindowList().first()->widget()->windowTitle(), QStringLiteral("会员生日提醒"));
    } else {
        // In the negative rows the test waits 300 ms so that a late reminder would have had time
        // to appear before the list is checked.
        QTest::qWait(300);
        QVERIFY(main_->mdiArea->subWindowList().isEmpty());
    }
}

HOTEL_TEST_MAIN(TestBirthday)
#include "tst_birthday.moc"
