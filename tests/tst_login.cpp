// The login dialog, the password helpers and the permissions set at login.

#include "DeskFixture.h"
#include "TestSql.h"

#include "data/DataModule.h"
#include "login/PasswordHash.h"
#include "login/Permissions.h"
#include "login/LockScreen.h"
#include "login/LoginDialog.h"
#include "login/Session.h"
#include "MainWindow.h"
#include "ui_LockScreen.h"
#include "ui_LoginDialog.h"

#include <QAction>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QTest>

namespace {

// The three prompt texts the dialog is expected to raise: a wrong password, the fifth wrong one
// that ends the dialog, and a number that matches no operator.
const QString kWrong = QStringLiteral("密码错误，请重新输入！");
const QString kTooMany = QStringLiteral("密码错误超过五次，软件将被关闭！");
const QString kUnknown = QStringLiteral("不存在的用户！");

// Actions that stay enabled whatever flags the operator holds; permissionsAtLogin checks each of
// them after every login.
const QStringList kUnguarded = {"openChangePasswordAction", "exitAction", "helpAction", "aboutAction", "lockToolAction", "exitToolAction", "helpToolAction"};

// Collects the menu item and tool button names of every entry in kPermissionFlags, skipping a null
// name. An entry with a menu item but no tool button adds one name. The result is both the set
// each login checks and the expected list when all flags 1 to 21 are set.
QStringList guardedNames()
{
    QStringList names;
    for (const PermissionFlag &p : kPermissionFlags)
        for (const char *n : {p.menuItem, p.toolButton})
            if (n)
                names << QString::fromLatin1(n);
    return names;
}

// Runs a statement on the test's own query.
void exec(const QString &sql, std::initializer_list<std::pair<QString, QVariant>> params = {})
{
    testExec(sql, params);
}

} // namespace

// Each slot starts from a desk set up in init with the main window hidden, and leaves through
// cleanup. The helpers add operators, show the dialog and imitate choosing a number or typing a
// password, while prompts_ records every message the code would have shown.
class TestLogin : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passwordsMatch_data();
    void passwordsMatch();
    void fourWrongThenRightLogsIn();
    void fifthWrongEndsEvenAcrossNumbers();
    void unlistedNumberNeverCounts();
    void emptyOperatorTable();
    void permissionsAtLogin_data();
    void permissionsAtLogin();
    void typedNumberFocusRule();
    void dialogFrameAndWaysOut();
    void lockTakesTheSessionsPassword();
    void loginKeepsAVerifierOnly();
    void failedNameReadIsReported();

private:
    void addOperator(const QString &number, const QString &name, const QString &password, const QList<int> &flags);
    void showDialog();
    void pick(int index);
    void enter(const QString &password);

    // Created by showDialog with main_ as its parent, and deleted and reset in cleanup so that
    // each test starts with a new dialog.
    LoginDialog *dialog_ = nullptr;
};

void TestLogin::init()
{
    // The main window stays hidden, which is why dialogFrameAndWaysOut can require the dialog to
    // be centred on the screen rather than on its parent.
    setUpDesk({.show = false});
}

void TestLogin::cleanup()
{
    // Deleting a null pointer does nothing, so tests that never call showDialog pass through here
    // unharmed; the dialog goes before the fixture that owns its parent is torn down.
    delete dialog_;
    dialog_ = nullptr;
    tearDownDesk();
}

// Each flag number names a column of 操作员, quoted as an identifier and set to 1. For flags {8, 13}
// the insert gains `, "8", "13"` and `, 1, 1`.
void TestLogin::addOperator(const QString &number, const QString &name, const QString &password, const QList<int> &flags)
{
    QStringList columns, values;
    for (int f : flags) {
        columns << QStringLiteral("\"%1\"").arg(f);
        values << QStringLiteral("1");
    }
    // With no flags both strings stay empty, so the insert names only the number, name and
    // password columns.
    const QString extraColumns = columns.isEmpty() ? QString() : QStringLiteral(", ") + columns.join(u", ");
    const QString extraValues = values.isEmpty() ? QString() : QStringLiteral(", ") + values.join(u", ");
    exec(QStringLiteral("insert into 操作员 (操作员, 姓名, 密码%1) values (:o, :n, :p%2)").arg(extraColumns, extraValues),
         {{"o", number}, {"n", name}, {"p", password}});
}

void TestLogin::showDialog()
{
    dialog_ = new LoginDialog(main_);
    main_->attachLogin(dialog_);
    dialog_->show();
    // The dialog is made the active window and the wait confirms it, so the key clicks sent later
    // reach its widgets.
    QApplication::setActiveWindow(dialog_);
    QVERIFY(QTest::qWaitForWindowActive(dialog_));
}

void TestLogin::pick(int index)
{
    QComboBox *box = dialog_->ui->numberCombo;
    box->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice, so
    // the signal is emitted by hand to act as if the entry had been picked.
    emit box->activated(index);
}

void TestLogin::enter(const QString &password)
{
    dialog_->ui->passwordEdit->setText(password);
    // Return in the password box submits the login, as the enter button would.
    QTest::keyClick(dialog_->ui->passwordEdit, Qt::Key_Return);
}

void TestLogin::passwordsMatch_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    // Verifiers are argon2id strings; the rows below set them against stored plain text, and show
    // that case folds for ASCII letters only ("ä" does not match "Ä").
    const QString verifier = makePasswordVerifier("abc");
    QVERIFY(verifier.startsWith("$argon2id$"));
    const QString chinese = makePasswordVerifier("密码Ab");
    QTest::newRow("verifier, same") << verifier << "abc" << true;
    QTest::newRow("verifier, upper") << verifier << "ABC" << true;
    QTest::newRow("verifier, mixed") << verifier << "aBc" << true;
    QTest::newRow("verifier, other letter") << verifier << "abd" << false;
    QTest::newRow("verifier, empty") << verifier << "" << false;
    QTest::newRow("verifier, chinese folded") << chinese << "密码aB" << true;
    QTest::newRow("verifier, chinese differs") << chinese << "秘码ab" << false;
    QTest::newRow("plain, same") << "abc" << "abc" << true;
    QTest::newRow("plain, upper") << "abc" << "ABC" << true;
    QTest::newRow("plain, other letter") << "abc" << "abd" << false;
    QTest::newRow("plain, longer") << "abc" << "abcd" << false;
    QTest::newRow("plain, chinese") << "密码x" << "密码X" << true;
    QTest::newRow("plain, non-latin case not folded") << "ä" << "Ä" << false;
    QTest::newRow("empty stored, empty typed") << "" << "" << true;
    QTest::newRow("empty stored, typed") << "" << "x" << false;
    // A verifier made from the empty password matches only an empty typed password, like an empty
    // plain text stored value.
    QTest::newRow("empty password has a verifier") << makePasswordVerifier("") << "" << true;
}

void TestLogin::passwordsMatch()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    // The typed text comes first and the stored value second.
    QCOMPARE(passwordMatches(typed, stored), matches);
}

void TestLogin::fourWrongThenRightLogsIn()
{
    // Every operator gets the verifier of "secret"; the dialog opens on 0001, 系统管理员.
    exec("update 操作员 set 密码 = :p", {{"p", makePasswordVerifier("secret")}});
    showDialog();
    QCOMPARE(dialog_->ui->numberCombo->currentText(), QStringLiteral("0001"));
    QCOMPARE(dialog_->ui->nameEdit->text(), QStringLiteral("系统管理员"));
    for (int i = 0; i < 4; ++i) {
        enter("wrong");
        QCOMPARE(prompts_->last(), (ui::MessageRequest{kWrong, "提示", ui::Icon::Error, ui::Buttons::Ok}));
        QVERIFY(dialog_->ui->passwordEdit->text().isEmpty());
        QVERIFY(dialog_->isVisible());
    }
    // "Secret" passes because the dialog folds case, and the session keeps the text as typed,
    // capital included. Four prompts in all show that the successful login raises none.
    enter("Secret");
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QCOMPARE(currentSession().operatorNumber, QStringLiteral("0001"));
    QCOMPARE(currentSession().loginPassword, QStringLiteral("Secret"));
    QCOMPARE(main_->operatorPane->text(), QStringLiteral("当前用户为:0001"));
    QCOMPARE(prompts_->asked().size(), 4);
}

void TestLogin::fifthWrongEndsEvenAcrossNumbers()
{
    // A second operator gives pick() two entries to alternate between, so the count of failures is
    // shown to carry across numbers.
    addOperator("0002", "收银员", "pw", {13});
    showDialog();
    for (int i = 0; i < 4; ++i) {
        // Picks 0, 1, 0, 1, and the fifth failure comes on entry 1. The count of wrong passwords
        // is not reset when the number changes.
        pick(i % 2);
        enter("wrong");
        QCOMPARE(prompts_->last().text, kWrong);
    }
    pick(1);
    enter("wrong");
    QCOMPARE(prompts_->last(), (ui::MessageRequest{kTooMany, "提示", ui::Icon::Error, ui::Buttons::Ok}));
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    QVERIFY(!dialog_->isVisible());
    QVERIFY(currentSession().operatorNumber.isEmpty());
}

void TestLogin::unlistedNumberNeverCounts()
{
    showDialog();
    // Six tries, more than the five that end the dialog, yet failedLogins stays 0, since an
    // unknown number is not a wrong password.
    for (int i = 0; i < 6; ++i) {
        // Pasted whole: no entry is chosen.
        dialog_->ui->numberCombo->setEditText("9999");
        dialog_->ui->enterButton->click();
        QCOMPARE(prompts_->last(), (ui::MessageRequest{kUnknown, "提示", ui::Icon::Error, ui::Buttons::Ok}));
    }
    QCOMPARE(dialog_->failedLogins, 0);
    QVERIFY(dialog_->ui->nameEdit->text().isEmpty());
    pick(0);
    // Picking 0001 with an empty password still logs in, which shows the unknown tries left the
    // dialog usable.
    enter("");
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
}

void TestLogin::emptyOperatorTable()
{
    exec("delete from 操作员");
    showDialog();
    QCOMPARE(dialog_->ui->numberCombo->count(), 0);
    // With the table empty, both an empty number and 0001 are unknown, and neither try counts as a
    // failure.
    for (const QString &text : {QString(), QStringLiteral("0001")}) {
        dialog_->ui->numberCombo->setEditText(text);
        dialog_->ui->enterButton->click();
        QCOMPARE(prompts_->last().text, kUnknown);
    }
    QCOMPARE(dialog_->failedLogins, 0);
    QVERIFY(dialog_->isVisible());
    dialog_->ui->exitButton->click();
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
}

void TestLogin::permissionsAtLogin_data()
{
    QTest::addColumn<QList<int>>("flags");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("no flags") << QList<int>{} << QStringList{};
    // Flag 15 turns on no guarded action; flags 8 and 13 turn on four, and 19 turns on two.
    QTest::newRow("flag 15 alone") << QList<int>{15} << QStringList{};
    QTest::newRow("consumption and members")
        << QList<int>{8, 13} << QStringList{"openNewMemberAction", "membersToolAction", "openConsumptionAction", "consumptionToolAction"};
    QTest::newRow("birthday") << QList<int>{19} << QStringList{"openBirthdaysAction", "birthdaysToolAction"};
    QList<int> all;
    for (int f = 1; f <= 21; ++f)
        all << f;
    QTest::newRow("all") << all << guardedNames();
}

void TestLogin::permissionsAtLogin()
{
    QFETCH(QList<int>, flags);
    QFETCH(QStringList, enabled);
    // 0003 becomes the only operator, so it is preselected and its empty password logs in.
    exec("delete from 操作员");
    addOperator("0003", "服务员", "", flags);
    showDialog();
    enter("");
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    // A guarded action is enabled exactly when it is listed for the row; the name passed to
    // QVERIFY2 identifies the failing action.
    for (const QString &name : guardedNames())
        QVERIFY2(main_->action(name.toLatin1().constData())->isEnabled() == enabled.contains(name), qPrintable(name));
    for (const QString &name : kUnguarded)
        QVERIFY2(main_->action(name.toLatin1().constData())->isEnabled(), qPrintable(name));
}

void TestLogin::typedNumberFocusRule()
{
    addOperator("7", "七号", "", {});
    showDialog();
    QComboBox *box = dialog_->ui->numberCombo;
    // The list holds the fixture's 0001 and the new 7.
    QCOMPARE(box->count(), 2);
    box->setFocus();
    box->lineEdit()->selectAll();
    // The first character typed moves the focus on; "0" is not listed.
    QTest::keyClicks(box->lineEdit(), "0");
    QCOMPARE(prompts_->last(), (ui::MessageRequest{kUnknown, "提示", ui::Icon::Error, ui::Buttons::Ok}));
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(box->lineEdit()->selectedText(), QStringLiteral("0"));
    // A listed one-character number is settled and the password box is next.
    prompts_->clear();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "7");
    QVERIFY(prompts_->asked().isEmpty());
    QVERIFY(dialog_->ui->passwordEdit->hasFocus());
    QCOMPARE(dialog_->ui->nameEdit->text(), QStringLiteral("七号"));
    QCOMPARE(dialog_->chosenEntry(), 1);
}

// Builds the test program's main for TestLogin; it needs only the class declaration, so the slots
// defined after it still run.
QTEST_MAIN(TestLogin)
void TestLogin::dialogFrameAndWaysOut()
{
    showDialog();
    // A close box alone, a size that cannot change, a password masked with "*".
    const Qt::WindowFlags flags = dialog_->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(dialog_->minimumSize(), dialog_->maximumSize());
    QLineEdit *password = dialog_->ui->passwordEdit;
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int('*'));
    // Centred on the screen, not on the hidden main window.
    const QRect screen = dialog_->screen()->geometry();
    QVERIFY(qAbs(dialog_->frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(dialog_->frameGeometry().center().y() - screen.center().y()) <= 1);

    // Escape is no way out; the close box is, with Cancel.
    QTest::keyClick(dialog_->ui->numberCombo, Qt::Key_Escape);
    QTest::keyClick(password, Qt::Key_Escape);
    QVERIFY(dialog_->isVisible());
    QCOMPARE(dialog_->result(), 0);
    // A result that is neither 0 nor Rejected, so the Rejected read after close proves that
    // closing set it.
    dialog_->setResult(-1);
    QVERIFY(dialog_->close());
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    QVERIFY(prompts_->asked().isEmpty());
}

void TestLogin::lockTakesTheSessionsPassword()
{
    // Before a login no password locks, the empty one neither.
    {
        LockScreen lock;
        lock.show();
        lock.ui->leaveButton->click();
        QCOMPARE(prompts_->last().text, QStringLiteral("对不起，密码错误！"));
        QVERIFY(!lock.isLocked());
    }
    exec("update 操作员 set 密码 = :p", {{"p", makePasswordVerifier("pw")}});
    showDialog();
    // "PW" passes at login against the verifier of "pw" because the dialog folds case; the lock
    // screen is then tried with each case.
    enter("PW");
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    LockScreen lock;
    lock.show();
    lock.ui->passwordEdit->setText("pw");
    lock.ui->leaveButton->click();
    QVERIFY(!lock.isLocked());
    lock.ui->passwordEdit->setText("PW");
    lock.ui->leaveButton->click();
    QVERIFY(lock.isLocked());
}

void TestLogin::loginKeepsAVerifierOnly()
{
    // The session holds a verifier of the password as typed; the dialog lets go of the text.
    exec("update 操作员 set 密码 = :p", {{"p", makePasswordVerifier("Secret")}});
    showDialog();
    enter("Secret");
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QVERIFY(dialog_->ui->passwordEdit->text().isEmpty());
    const LoginPassword &kept = currentSession().loginPassword;
    QVERIFY(kept.isSet());
    QVERIFY(kept.matches("Secret"));
    // The kept verifier, unlike passwordMatches, does not fold case and counts every character,
    // trailing space included.
    for (const char *other : {"secret", "SECRET", "Secre", "Secret ", ""})
        QVERIFY2(!kept.matches(other), other);
    // Nothing before a login.
    QVERIFY(!LoginPassword().matches(""));
}

void TestLogin::failedNameReadIsReported()
{
    showDialog();
    // The table is renamed after the dialog has loaded its list, so only the name lookup that
    // follows a change of number fails.
    exec("alter table 操作员 rename to 操作员旧");
    // The name is read as the number changes: the failure is shown, not thrown.
    dialog_->ui->numberCombo->setEditText("0002");
    QVERIFY(!prompts_->asked().isEmpty());
    QCOMPARE(prompts_->asked().first().icon, ui::Icon::Error);
    QCOMPARE(prompts_->asked().first().title, ui::applicationTitle());
    QVERIFY(dialog_->isVisible());
    exec("alter table 操作员旧 rename to 操作员");
}

#include "tst_login.moc"
