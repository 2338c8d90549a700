// The desktop layer shared by the windows: error report, clock, key rules,
// file dialogs, single start and fonts.

#include "PromptRecorder.h"

#include "core/Error.h"
#include "text/DelphiText.h"
#include "core/Clock.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialogs.h"
#include "ui/Fonts.h"
#include "ui/KeyFilters.h"
#include "ui/SingleInstance.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using Kind = ui::NumericKeyFilter::Kind;

namespace {

// A shown, active window with two edits and a button.
struct TestWindow {
    // Declared before the three child pointers because their initializers take &widget as parent.
    // Moving it below them would hand an unconstructed widget to the children. Its destructor also
    // deletes the children, so the raw pointers need no cleanup.
    QWidget widget;
    QLineEdit *firstEdit = new QLineEdit(&widget);
    QLineEdit *secondEdit = new QLineEdit(&widget);
    QPushButton *button = new QPushButton(QStringLiteral("确定"), &widget);

    // Each tests' exit handlers report the object names set here through nameOf. The window is
    // shown and activated before the first edit asks for focus. Keys and focus changes only reach
    // widgets in the active window.
    TestWindow()
    {
        auto *layout = new QHBoxLayout(&widget);
        layout->addWidget(firstEdit);
        layout->addWidget(secondEdit);
        layout->addWidget(button);
        firstEdit->setObjectName(QStringLiteral("firstEdit"));
        secondEdit->setObjectName(QStringLiteral("secondEdit"));
        button->setObjectName(QStringLiteral("button"));
        widget.show();
        QApplication::setActiveWindow(&widget);
        firstEdit->setFocus();
    }
    // Tests check this with QVERIFY before sending input. Activation arrives asynchronously, so
    // both the window and the focused edit must be confirmed first.
    bool active() { return QTest::qWaitForWindowActive(&widget) && firstEdit->hasFocus(); }
};

QString nameOf(QWidget *w)
{
    return w ? w->objectName() : QStringLiteral("<none>");
}

// Any of these resolved families counts as a CJK face in chineseFonts and houseStyle. The result
// depends on which of them the font system picks for a requested name.
const QStringList kCjkFamilies = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                                  QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UMing CN"),
                                  QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei")};

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, and cleanup runs after every test function.
class PlatformUiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void errorReportText_data();
    void errorReportText();
    void escapedExceptionIsReported_data();
    void escapedExceptionIsReported();

    void clockForTests();

    void numericFilterTyped_data();
    void numericFilterTyped();
    void numericFilterOtherText_data();
    void numericFilterOtherText();
    void numericFilterLetsEditingKeysPass();

    void enterRunsAction_data();
    void enterRunsAction();
    void enterIsEatenBeforeDefaultButton();
    void enterHandlerIsReplacedOrRemoved();
    void enterActionMayEndWindow_data();
    void enterActionMayEndWindow();

    void exitGetsNextWidget_data();
    void exitGetsNextWidget();
    void exitIgnoresMenusAndOtherWindows();
    void exitActionMayRefocus();

    void qtNameFilters_data();
    void qtNameFilters();
    void fileDialogHandler();
    void realFileDialog_data();
    void realFileDialog();

    void singleInstanceInProcess();
    void singleInstanceNotInherited();
    void singleInstanceAfterCrash();
    void singleInstancePerSession();

    void chineseFonts_data();
    void chineseFonts();
    void houseStyle();
};

void PlatformUiTest::initTestCase()
{
    // The title set here is the caption expected in every recorded message request below. The
    // check confirms that main built the program's own application class.
    ui::setApplicationTitle(QStringLiteral("测试程序"));
    QVERIFY(qobject_cast<ui::HotelApplication *>(qApp));
}

void PlatformUiTest::cleanup()
{
    // Resets the fake clock and the fake file dialog after every test. A failing test can then not
    // leak a fixed time or a canned dialog into later ones. realFileDialog needs the empty handler
    // to get a real dialog.
    appclock::setNowForTests(QDateTime());
    ui::setFileDialogHandler({});
}

// --- error report -----------------------------------------------------------

void PlatformUiTest::errorReportText_data()
{
    // The rows show when a point is appended. Text ending in a character whose code is at most '.'
    // (0x2E) stays as is, for example '!' 0x21, ')' 0x29 and '\'' 0x27. A higher code gets a
    // point, for example '/' 0x2F, '7' 0x37, CJK letters and the full-width '！' U+FF01. "abc"
    // becomes "abc."; empty text stays empty.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "abc" << "abc.";
    QTest::newRow("point") << "abc." << "abc.";
    QTest::newRow("bang below point") << "abc!" << "abc!";
    QTest::newRow("parenthesis") << "x)" << "x)";
    QTest::newRow("quote") << "'12x' is not a valid integer value'" << "'12x' is not a valid integer value'";
    QTest::newRow("slash above point") << "a/" << "a/.";
    QTest::newRow("digit") << "code 7" << "code 7.";
    QTest::newRow("chinese") << "数据库错误" << "数据库错误.";
    QTest::newRow("full-width bang") << "错误！" << "错误！.";
    QTest::newRow("empty") << "" << "";
}

void PlatformUiTest::errorReportText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // A pure function of the text, so no window or recorder is needed.
    QCOMPARE(ui::errorReportText(text), shown);
}

void PlatformUiTest::escapedExceptionIsReported_data()
{
    // The int picks the exception in the thrown lambda: 0 throws DbError, 1 throws ConvertError,
    // any other value throws std::runtime_error. The general sentence ends in '。', above '.', so
    // it gets the same appended point as the program's own texts.
    QTest::addColumn<int>("thrown");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Error") << 0 << "数据库错误.";
    QTest::newRow("ConvertError") << 1 << "'abc' is not a valid integer value.";
    // Another exception's text is not the program's own: the general sentence.
    QTest::newRow("std::runtime_error") << 2 << "程序运行出错，操作没有完成。.";
}

void PlatformUiTest::escapedExceptionIsReported()
{
    QFETCH(int, thrown);
    QFETCH(QString, shown);

    // Must exist before the click so the error box is recorded in asked() instead of being shown.
    PromptRecorder prompts;
    TestWindow window;
    QVERIFY(window.active());
    // Presses are counted on pressed, not clicked. This keeps the count apart from the throwing
    // clicked slot and proves each press arrived.
    int clicks = 0;
    // A slot's work runs guarded: no exception leaves the slot.
    QObject::connect(window.button, &QPushButton::clicked, [thrown] {
        // Any exception leaving this lambda is expected to become exactly one request. The request
        // carries the report text, the application title, an Error icon and an Ok button.
        ui::guarded([thrown] {
            switch (thrown) {
            case 0:
                throw DbError(QStringLiteral("数据库错误"));
            case 1:
                throw ConvertError(QStringLiteral("'abc' is not a valid integer value"));
            default:
                throw std::runtime_error("文件不存在");
            }
        });
    });
    QObject::connect(window.button, &QPushButton::pressed, [&clicks] { ++clicks; });

    QTest::mouseClick(window.button, Qt::LeftButton);
    const ui::MessageRequest expected{shown, QStringLiteral("测试程序"), ui::Icon::Error, ui::Buttons::Ok};
    // A single click must give a single request. A second report from the same exception would
    // show up here as two entries.
    QCOMPARE(prompts.asked(), QList<ui::MessageRequest>{expected});

    // The program goes on: the next event is handled and fails the same way.
    QTest::keyClicks(window.firstEdit, QStringLiteral("ok"));
    // Typing still reaches the edit, so the event loop survived the exception.
    QCOMPARE(window.firstEdit->text(), QStringLiteral("ok"));
    QTest::mouseClick(window.button, Qt::LeftButton);
    // Both presses arrived and each produced one identical report.
    QCOMPARE(clicks, 2);
    QCOMPARE(prompts.asked(), (QList<ui::MessageRequest>{expected, expected}));
}

// --- clock ------------------------------------------------------------------

void PlatformUiTest::clockForTests()
{
    // The milliseconds are set to 789 so the test can show that currentTime drops them:
    // 04:05:06.789 reads back as 04:05:06.
    const QDateTime moment(QDate(2001, 2, 3), QTime(4, 5, 6, 789));
    appclock::setNowForTests(moment);
    QCOMPARE(appclock::now(), moment);
    QCOMPARE(appclock::today(), QDate(2001, 2, 3));
    QCOMPARE(appclock::currentTime(), QTime(4, 5, 6));
    // Read a second time to show the fixed date does not move while the override is set.
    QCOMPARE(appclock::today(), QDate(2001, 2, 3));

    // A null QDateTime ends the override. The real clock then returns and currentTime still
    // truncates to whole seconds.
    appclock::setNowForTests(QDateTime());
    QVERIFY(appclock::now().date().year() > 2001);
    QVERIFY(appclock::today() != QDate(2001, 2, 3));
    QCOMPARE(appclock::currentTime().msec(), 0);
}

// --- numeric boxes ----------------------------------------------------------

void PlatformUiTest::numericFilterTyped_data()
{
    // "edit" is a plain QLineEdit. "combo" sends keys to the editable combo box itself. "combo
    // edit" sends them to the combo's inner line edit while the filter sits on the box.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("into");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // Decimal keeps only ASCII digits and '.' characters; Digits keeps only ASCII digits. Signs,
    // commas, spaces and the exponent letter are dropped, so "+1,000.50e-1" is kept as "1000.501".
    QTest::newRow("decimal") << Kind::Decimal << "edit" << "12a.3-4 5" << "12.345";
    QTest::newRow("digits") << Kind::Digits << "edit" << "1a2.3 4" << "1234";
    QTest::newRow("decimal: signs, comma, exponent") << Kind::Decimal << "edit" << "+1,000.50e-1" << "1000.501";
    QTest::newRow("digits: symbols") << Kind::Digits << "edit" << "~9!@#$%^&*()_=[]{};:'\"<>?/\\|`0" << "90";
    QTest::newRow("combo digits") << Kind::Digits << "combo" << "7x8-9" << "789";
    QTest::newRow("combo decimal") << Kind::Decimal << "combo" << "3.5kg" << "3.5";
    QTest::newRow("combo's own line edit") << Kind::Digits << "combo edit" << "4 5a6" << "456";
}

void PlatformUiTest::numericFilterTyped()
{
    QFETCH(Kind, kind);
    QFETCH(QString, into);
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    QComboBox box;
    box.setEditable(true);
    QLineEdit edit;
    // Both combo rows install on the box and never on its line edit. The "combo edit" row
    // therefore proves the filter covers keys typed straight into the inner editor.
    const bool combo = into != QLatin1String("edit");
    ui::installNumericFilter(combo ? static_cast<QWidget *>(&box) : &edit, kind);
    // "combo" targets the box, "combo edit" the box's line edit, anything else the plain edit.
    QWidget *target = into == QLatin1String("combo") ? &box : combo ? static_cast<QWidget *>(box.lineEdit()) : &edit;
    QTest::keyClicks(target, typed);
    // The combo's text is read through currentText, which follows its editable line edit.
    QCOMPARE(combo ? box.currentText() : edit.text(), kept);
}

void PlatformUiTest::numericFilterOtherText_data()
{
    // true sends the text as an input-method commit, false as one key press carrying the text with
    // no key code. Full-width and Arabic-Indic digits are rejected, so only ASCII digits pass.
    // Mixed strings are filtered per character: "五5元" keeps "5".
    QTest::addColumn<bool>("inputMethod");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::newRow("key: chinese") << false << "数" << "";
    QTest::newRow("key: full-width digit") << false << "１" << "";
    QTest::newRow("key: arabic-indic digit") << false << "٣" << "";
    QTest::newRow("key: accented letter") << false << "é" << "";
    QTest::newRow("key: mixed text") << false << "9数.8" << "9.8";
    QTest::newRow("commit: chinese") << true << "一二三" << "";
    QTest::newRow("commit: digits") << true << "12.5" << "12.5";
    QTest::newRow("commit: mixed") << true << "五5元" << "5";
}

void PlatformUiTest::numericFilterOtherText()
{
    QFETCH(bool, inputMethod);
    QFETCH(QString, text);
    QFETCH(QString, kept);

    TestWindow window;
    QVERIFY(window.active());
    ui::installNumericFilter(window.firstEdit, Kind::Decimal);
    if (inputMethod) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(window.firstEdit, &commit);
    } else {
        // Key code 0 with text models a character that arrives without a Qt key. The filter must
        // judge it by the text alone.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(window.firstEdit, &press);
    }
    QCOMPARE(window.firstEdit->text(), kept);
}

// Editing keys are not digits yet must pass the Digits filter. Trace: "1234", Backspace gives
// "123", Home then Delete gives "23".
void PlatformUiTest::numericFilterLetsEditingKeysPass()
{
    QLineEdit edit;
    ui::installNumericFilter(&edit, Kind::Digits);
    int returns = 0;
    connect(&edit, &QLineEdit::returnPressed, [&returns] { ++returns; });

    QTest::keyClicks(&edit, QStringLiteral("1234"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QCOMPARE(edit.text(), QStringLiteral("23"));
    // Under X11 Delete carries the DEL character.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
    QApplication::sendEvent(&edit, &del);
    QCOMPARE(edit.text(), QStringLiteral("3"));
    QTest::keyClick(&edit, Qt::Key_2);
    QCOMPARE(edit.text(), QStringLiteral("23"));
    QTest::keyClick(&edit, Qt::Key_Return);
    // Return passes through and triggers returnPressed once.
    QCOMPARE(returns, 1);

    // Pasting is not filtered, by key or by call.
    QGuiApplication::clipboard()->setText(QStringLiteral("a-1,5"));
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit.text(), QStringLiteral("23a-1,5"));
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    edit.paste();
    QCOMPARE(edit.text(), QStringLiteral("a-1,5"));

    // A second install changes the kind instead of adding a digits filter.
    edit.clear();
    // Had a Digits filter stayed alongside the new one, the '.' would be dropped and the text
    // would read "15".
    ui::installNumericFilter(&edit, Kind::Decimal);
    QTest::keyClicks(&edit, QStringLiteral("1.5x"));
    QCOMPARE(edit.text(), QStringLiteral("1.5"));
}

// --- Enter and exit ---------------------------------------------------------

void PlatformUiTest::enterRunsAction_data()
{
    // The key is stored as int and cast back to Qt::Key when sent. Return with no modifier, keypad
    // Enter and Shift+Return run the action; Ctrl+Return and Escape do not.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("runs");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << false;
}

void PlatformUiTest::enterRunsAction()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, runs);

    TestWindow window;
    QVERIFY(window.active());
    // Pre-filled so the check below can see the text selected after focusTo.
    window.secondEdit->setText(QStringLiteral("123"));
    ui::onEnter(window.firstEdit, [&window] { ui::focusTo(window.secondEdit); });
    // When the action does not run, focus stays on firstEdit and hasFocus on secondEdit is false.
    QTest::keyClick(window.firstEdit, Qt::Key(key), modifiers);
    QCOMPARE(window.secondEdit->hasFocus(), runs);
    if (runs) // moved like Tab: the text is selected for typing over
        QCOMPARE(window.secondEdit->selectedText(), QStringLiteral("123"));

    int clicks = 0;
    connect(window.button, &QPushButton::clicked, [&clicks] { ++clicks; });
    // The key is sent straight to secondEdit whether or not it holds focus. This half tests only
    // whether the same key runs a second handler.
    ui::onEnter(window.secondEdit, [&window] { window.button->click(); });
    QTest::keyClick(window.secondEdit, Qt::Key(key), modifiers);
    QCOMPARE(clicks, runs ? 1 : 0);
}

// A QLineEdit in a dialog normally lets Return reach the default button. The rows below require
// the Enter handler to consume the key first. With no handler the dialog would accept and close.
void PlatformUiTest::enterIsEatenBeforeDefaultButton()
{
    QDialog dialog;
    auto *edit = new QLineEdit(&dialog);
    auto *ok = new QPushButton(QStringLiteral("确定"), &dialog);
    auto *layout = new QHBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(ok);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();

    int entered = 0, returns = 0;
    connect(edit, &QLineEdit::returnPressed, [&returns] { ++returns; });
    ui::onEnter(edit, [&entered] { ++entered; });
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(entered, 1);
    // returnPressed stays silent, so the key never reached QLineEdit's own handling.
    QCOMPARE(returns, 0);
    QVERIFY(dialog.isVisible());
    // A dialog that was never accepted keeps QDialog's initial Rejected result.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void PlatformUiTest::enterHandlerIsReplacedOrRemoved()
{
    QLineEdit edit;
    QStringList ran;
    ui::onEnter(&edit, [&ran] { ran << QStringLiteral("first"); });
    // A second onEnter on the same widget replaces the first: one Return runs only "second".
    ui::onEnter(&edit, [&ran] { ran << QStringLiteral("second"); });
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(ran, QStringList{QStringLiteral("second")});

    int returns = 0;
    connect(&edit, &QLineEdit::returnPressed, [&returns] { ++returns; });
    // An empty function removes the handler. Return then goes back to the line edit and emits
    // returnPressed, while "ran" keeps its single entry.
    ui::onEnter(&edit, {});
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(ran.size(), 1);
    QCOMPARE(returns, 1);
}

void PlatformUiTest::enterActionMayEndWindow_data()
{
    // "delete" destroys the window inside the Enter action. The other row closes it with
    // WA_DeleteOnClose, so deletion is deferred.
    QTest::addColumn<bool>("deleteNow");
    QTest::newRow("delete") << true;
    QTest::newRow("close, deleted on close") << false;
}

void PlatformUiTest::enterActionMayEndWindow()
{
    QFETCH(bool, deleteNow);

    // QPointer becomes null once the object is destroyed, which lets the test see both deletions
    // without touching freed memory.
    QPointer<QWidget> window = new QWidget;
    QPointer<QLineEdit> edit = new QLineEdit(window);
    auto *layout = new QHBoxLayout(window);
    layout->addWidget(edit);
    layout->addWidget(new QLineEdit(window));
    window->setAttribute(Qt::WA_DeleteOnClose, !deleteNow);
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    edit->setFocus();

    bool exited = false;
    // The edit's exit handler must not fire while its window is torn down during Enter.
    ui::onExit(edit, [&exited](QWidget *) { exited = true; });
    // A plain pointer is captured so the action can delete or close the window it belongs to.
    QWidget *w = window;
    ui::onEnter(edit, [w, deleteNow] {
        if (deleteNow)
            delete w;
        else
            w->close();
    });

    // Only a press is sent. After the action the edit may be gone, and the release of a full click
    // would be aimed at a destroyed widget.
    QTest::keyPress(edit, Qt::Key_Return);
    if (!deleteNow) {
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        // Runs the deleteLater posted by close so the "close" row ends with the same checks as the
        // "delete" row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVERIFY(!window);
    QVERIFY(!edit);
    QVERIFY(!exited);
}

void PlatformUiTest::exitGetsNextWidget_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("next");
    // Each row leaves firstEdit a different way. "next" is the name the exit handler must receive
    // as the widget taking focus.
    QTest::newRow("focusTo") << "focusTo" << "secondEdit";
    QTest::newRow("Tab") << "tab" << "secondEdit";
    QTest::newRow("mouse on button") << "click" << "button";
    QTest::newRow("Enter rule") << "enter" << "button";
}

void PlatformUiTest::exitGetsNextWidget()
{
    QFETCH(QString, how);
    QFETCH(QString, next);

    TestWindow window;
    QVERIFY(window.active());
    QStringList exits;
    ui::onExit(window.firstEdit, [&exits](QWidget *w) { exits << nameOf(w); });

    if (how == QLatin1String("focusTo")) {
        ui::focusTo(window.secondEdit);
    } else if (how == QLatin1String("tab")) {
        QTest::keyClick(window.firstEdit, Qt::Key_Tab);
    } else if (how == QLatin1String("click")) {
        QTest::mouseClick(window.button, Qt::LeftButton);
    } else {
        // The Enter action moves focus to the button, so the exit handler gets the button rather
        // than the next widget in tab order.
        ui::onEnter(window.firstEdit, [&window] { ui::focusTo(window.button); });
        QTest::keyClick(window.firstEdit, Qt::Key_Return);
    }
    // Exactly one call: leaving once must not report twice.
    QCOMPARE(exits, QStringList{next});
}

void PlatformUiTest::exitIgnoresMenusAndOtherWindows()
{
    TestWindow window;
    QVERIFY(window.active());
    QStringList exits;
    ui::onExit(window.firstEdit, [&exits](QWidget *w) { exits << nameOf(w); });

    QMenu menu;
    menu.addAction(QStringLiteral("复制"));
    // An open popup menu takes input but is not a real departure from the edit, so no exit is
    // reported.
    menu.popup(window.firstEdit->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    menu.close();
    QCOMPARE(exits, QStringList());

    QLineEdit other;
    other.setObjectName(QStringLiteral("other"));
    other.setFocus();
    other.show();
    // Activating another top-level window takes focus away from this window, and the exit handler
    // must still stay silent.
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(other.hasFocus());
    QCOMPARE(exits, QStringList());

    // Back in the window, the box still has the focus and leaving it counts.
    QApplication::setActiveWindow(&window.widget);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    QVERIFY(window.firstEdit->hasFocus());
    // Only a move inside the window counts: one call, naming secondEdit.
    ui::focusTo(window.secondEdit);
    QCOMPARE(exits, QStringList{QStringLiteral("secondEdit")});
}

void PlatformUiTest::exitActionMayRefocus()
{
    // The usual check: a box left empty says so and takes the focus back.
    PromptRecorder prompts;
    TestWindow window;
    QVERIFY(window.active());
    // The handler calls focusTo on firstEdit itself, so Tab off an empty box brings focus straight
    // back. The box also produces one recorded message.
    ui::onExit(window.firstEdit, [&window](QWidget *) {
        if (window.firstEdit->text().isEmpty()) {
            ui::plainMessage(QStringLiteral("请输入会员卡号！"));
            ui::focusTo(window.firstEdit);
        }
    });
    QTest::keyClick(window.firstEdit, Qt::Key_Tab);
    QVERIFY(window.firstEdit->hasFocus());
    // One prompt: the refocus does not start a new exit/prompt round.
    QCOMPARE(prompts.asked().size(), 1);

    QTest::keyClicks(window.firstEdit, QStringLiteral("8001"));
    QTest::keyClick(window.firstEdit, Qt::Key_Tab);
    QVERIFY(window.secondEdit->hasFocus());
    // Once the box holds "8001", Tab moves on and no further prompt is made.
    QCOMPARE(prompts.asked().size(), 1);
}

// --- file dialogs -----------------------------------------------------------

void PlatformUiTest::qtNameFilters_data()
{
    // The input is Delphi-style description|mask pairs with masks split by ';'. "*.*" becomes "*",
    // blanks around masks are trimmed, a trailing description without a mask is dropped, an empty
    // mask becomes "*", and empty input gives no filters. For example "Excel文件|*.xls;*.xlsx" gives
    // "Excel文件 (*.xls *.xlsx)".
    QTest::addColumn<QString>("delphi");
    QTest::addColumn<QStringList>("qt");
    QTest::newRow("backup") << "BAK文件|*.BAK|所有文件|*.*" << QStringList{"BAK文件 (*.BAK)", "所有文件 (*)"};
    QTest::newRow("several masks") << "Excel文件|*.xls;*.xlsx" << QStringList{"Excel文件 (*.xls *.xlsx)"};
    QTest::newRow("blanks around masks") << "文本| *.txt ; *.log |" << QStringList{"文本 (*.txt *.log)"};
    QTest::newRow("masks in the description") << "Excel文件(*.xls)|*.xls" << QStringList{"Excel文件(*.xls) (*.xls)"};
    QTest::newRow("description without masks") << "文本|*.txt|孤立" << QStringList{"文本 (*.txt)"};
    QTest::newRow("empty masks") << "任意|" << QStringList{"任意 (*)"};
    QTest::newRow("empty") << "" << QStringList();
}

void PlatformUiTest::qtNameFilters()
{
    QFETCH(QString, delphi);
    QFETCH(QStringList, qt);
    QCOMPARE(ui::qtNameFilters(delphi), qt);
}

void PlatformUiTest::fileDialogHandler()
{
    QList<ui::FileDialogRequest> asked;
    // With a handler set, no real dialog appears. The handler receives the request and its result
    // is returned unchanged. cleanup removes the handler afterwards.
    ui::setFileDialogHandler([&asked](const ui::FileDialogRequest &r) {
        asked << r;
        return ui::FileDialogResult{true, QStringLiteral("/tmp/x.BAK"), 2};
    });
    // Fields in order: save, title, Delphi filter, 1-based filter index, file name, default
    // extension, folder.
    const ui::FileDialogResult result = ui::runFileDialog(
        {true, QStringLiteral("备份"), QStringLiteral("BAK文件|*.BAK"), 1, QStringLiteral("a"), QStringLiteral("BAK"), {}});
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().save);
    QCOMPARE(asked.first().title, QStringLiteral("备份"));
    QVERIFY(result.accepted);
    QCOMPARE(result.fileName, QStringLiteral("/tmp/x.BAK"));
    // 2 is returned as given even though the filter has only one entry: runFileDialog does not
    // adjust the handler's answer.
    QCOMPARE(result.filterIndex, 2);
}

void PlatformUiTest::realFileDialog_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("defaultExt");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("chosen"); // relative to the folder
    QTest::addColumn<int>("chosenIndex");
    // Filter indexes are 1-based, and an out-of-range 9 comes back as 1. The default extension is
    // added with or without its leading dot. Saving over an existing file gives no prompt.
    // Cancelling returns the requested file name and index; "chosen" is unused there.
    QTest::newRow("open, second filter") << false << 2 << "a.BAK" << "" << true << "a.BAK" << 2;
    QTest::newRow("open, index out of range") << false << 9 << "b.txt" << "" << true << "b.txt" << 1;
    QTest::newRow("save adds the extension") << true << 1 << "new" << ".BAK" << true << "new.BAK" << 1;
    QTest::newRow("save over a file, no prompt") << true << 1 << "a.BAK" << "BAK" << true << "a.BAK" << 1;
    QTest::newRow("cancel keeps the request") << false << 2 << "a.BAK" << "" << false << "<request>" << 2;
}

void PlatformUiTest::realFileDialog()
{
    QFETCH(bool, save);
    QFETCH(int, filterIndex);
    QFETCH(QString, fileName);
    QFETCH(QString, defaultExt);
    QFETCH(bool, accept);
    QFETCH(QString, chosen);
    QFETCH(int, chosenIndex);

    QTemporaryDir dir;
    // The two files exist so open rows can select them and the overwrite row has a file to
    // replace.
    for (const char *name : {"a.BAK", "b.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString requested = dir.filePath(fileName);

    QString title;
    bool prompted = false;
    // A zero timer fires only once runFileDialog's modal loop is running, so it can find the
    // dialog. If the active modal widget is not a QFileDialog, title stays empty and the check
    // below fails.
    QTimer::singleShot(0, [&title, &prompted, accept] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        // A box asked from inside accept() is noted and refused.
        QTimer::singleShot(0, [&prompted] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                prompted = true;
                box->reject();
            }
        });
        QDialog *d = dialog; // accept() is public there
        accept ? d->accept() : d->reject();
        // If accept() was refused, the dialog would stay open and runFileDialog would never
        // return; rejecting ends the loop.
        if (dialog->isVisible())
            dialog->reject();
    });
    const ui::FileDialogResult result = ui::runFileDialog({save, QStringLiteral("选择文件"),
                                                           QStringLiteral("BAK文件|*.BAK|所有文件|*.*"),
                                                           filterIndex, requested, defaultExt, dir.path()});
    QCOMPARE(title, QStringLiteral("选择文件"));
    QVERIFY(!prompted);
    QCOMPARE(result.accepted, accept);
    // Accepted paths are absolute in the temporary folder. A cancel keeps the path that was passed
    // in.
    QCOMPARE(result.fileName, accept ? dir.filePath(chosen) : requested);
    QCOMPARE(result.filterIndex, chosenIndex);
}

// --- single start -----------------------------------------------------------

void PlatformUiTest::singleInstanceInProcess()
{
    // A fresh UUID keeps runs of this test from colliding with each other or with a running
    // program. The checks show the hold is per name and ends when its holder is destroyed.
    const QString name = QStringLiteral("hotel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto first = std::make_unique<ui::SingleInstance>(name);
    QVERIFY(first->isFirst());
    QVERIFY(!ui::SingleInstance(name).isFirst());
    QVERIFY(ui::SingleInstance(name + QStringLiteral("-other")).isFirst());
    first.reset();
    QVERIFY(ui::SingleInstance(name).isFirst());

    // Names too long for a socket address still work.
    const QString longName = name + QString(200, QLatin1Char('x'));
    ui::SingleInstance holder(longName);
    QVERIFY(holder.isFirst());
    QVERIFY(!ui::SingleInstance(longName).isFirst());
}

void PlatformUiTest::singleInstanceNotInherited()
{
    // A program started while the name is held does not keep holding it.
    const QString name = QStringLiteral("hotel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto held = std::make_unique<ui::SingleInstance>(name);
    QVERIFY(held->isFirst());
    QProcess child;
    // The child waits on stdin, so it is still alive when the parent's hold ends. It exits when
    // the write channel closes.
    child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("read line")});
    QVERIFY(child.waitForStarted());
    held.reset();
    // Only the parent held the name; the live child must not keep it taken.
    QVERIFY(ui::SingleInstance(name).isFirst());
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished());
}

void PlatformUiTest::singleInstancePerSession()
{
    // The name is held within one user's session, as a session's named
    // mutex is: another session of the user starts its own copy.
    const QByteArray saved = qgetenv("XDG_SESSION_ID");
    const QString name = QStringLiteral("hotel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    qputenv("XDG_SESSION_ID", "hotel-test-a");
    // The scope is "uid/session id". Switching the variable to session b frees the name, and
    // switching back to a finds it held again.
    QVERIFY(ui::SingleInstance::sessionScope().startsWith(QString::number(getuid()) + QLatin1Char('/')));
    QVERIFY(ui::SingleInstance::sessionScope().endsWith(QLatin1String("hotel-test-a")));
    auto held = std::make_unique<ui::SingleInstance>(name);
    QVERIFY(held->isFirst());
    QVERIFY(!ui::SingleInstance(name).isFirst());
    qputenv("XDG_SESSION_ID", "hotel-test-b");
    QVERIFY(ui::SingleInstance(name).isFirst());
    qputenv("XDG_SESSION_ID", "hotel-test-a");
    QVERIFY(!ui::SingleInstance(name).isFirst());
    held.reset();
    if (saved.isNull())
        qunsetenv("XDG_SESSION_ID");
    else
        qputenv("XDG_SESSION_ID", saved);
}

void PlatformUiTest::singleInstanceAfterCrash()
{
    const QString name = QStringLiteral("hotel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // "up" carries the child's report to the parent; "down" carries the parent's go-ahead to the
    // child.
    int up[2], down[2];
    QCOMPARE(pipe(up), 0);
    QCOMPARE(pipe(down), 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    // The child leaves only through _exit or a signal. It never returns into the QtTest run or
    // runs the parent's cleanup.
    if (child == 0) {
        // Hold the name, tell the parent, wait for it, then die by a signal.
        close(up[0]);
        close(down[1]);
        ui::SingleInstance held(name);
        const char c = held.isFirst() ? '1' : '0';
        if (write(up[1], &c, 1) != 1)
            _exit(2);
        char go;
        if (read(down[0], &go, 1) < 0)
            _exit(2);
        // SIGKILL ends the child without running SingleInstance's destructor. _exit(3) is reached
        // only if kill returns.
        kill(getpid(), SIGKILL);
        _exit(3);
    }
    close(up[1]);
    close(down[0]);
    char c = 0;
    QCOMPARE(read(up[0], &c, 1), ssize_t(1));
    QCOMPARE(c, '1');
    // Checked while the child is alive and holding the name.
    QVERIFY(!ui::SingleInstance(name).isFirst());
    QCOMPARE(write(down[1], "x", 1), ssize_t(1));
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    close(up[0]);
    close(down[1]);
    // WIFSIGNALED confirms the child died by the signal and not by a normal exit. The name must
    // then be free again, released by the process ending rather than by its destructor.
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(ui::SingleInstance(name).isFirst());
}

// --- fonts and style --------------------------------------------------------

void PlatformUiTest::chineseFonts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("face"); // the face made for the style; empty: any CJK face
    // Song-style names map to the Ming face and Kai-style names to the Kai face. 黑体 only has to
    // land on some CJK family.
    const QString ming = QStringLiteral("AR PL UMing CN"), kai = QStringLiteral("AR PL UKai CN");
    QTest::newRow("宋体") << QStringLiteral("宋体") << ming;
    QTest::newRow("SimSun") << QStringLiteral("SimSun") << ming;
    QTest::newRow("楷体_GB2312") << QStringLiteral("楷体_GB2312") << kai;
    QTest::newRow("KaiTi_GB2312") << QStringLiteral("KaiTi_GB2312") << kai;
    QTest::newRow("KaiTi") << QStringLiteral("KaiTi") << kai;
    QTest::newRow("黑体") << QStringLiteral("黑体") << QString();
}

void PlatformUiTest::chineseFonts()
{
    QFETCH(QString, family);
    QFETCH(QString, face);
    // Called for each row before the font is resolved, so every name is looked up with the
    // mappings installed.
    ui::installChineseFonts();
    QFont font(family);
    font.setPixelSize(13);
    const QFontInfo info(font);
    QVERIFY2(kCjkFamilies.contains(info.family()), qPrintable(info.family()));
    if (!face.isEmpty())
        QCOMPARE(info.family(), face);
    // The mapped face must keep the 13 px size asked for.
    QCOMPARE(info.pixelSize(), 13);
}

void PlatformUiTest::houseStyle()
{
    // The expected results are the fusion style, a 宋体 application font at 13 px and a light window
    // colour. Lightness runs 0 to 255, so above 200 means light.
    ui::applyHouseStyle(*qApp);
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    QCOMPARE(QApplication::font().family(), QStringLiteral("宋体"));
    QCOMPARE(QApplication::font().pixelSize(), 13);
    QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 200);

    QLineEdit edit;
    const QFontInfo info(edit.font());
    // A new widget takes the application font, which must resolve to a CJK family at 13 px.
    QVERIFY2(kCjkFamilies.contains(info.family()), qPrintable(info.family()));
    QCOMPARE(info.pixelSize(), 13);
    QCOMPARE(QFontInfo(ui::songti(16)).pixelSize(), 16);
}

// The test program runs under the application class of the programs: the
// same title, translations and fonts.
int main(int argc, char **argv)
{
    // The offscreen platform lets the tests run without a display unless a platform was chosen
    // outside.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built before the test object and before any widget, since widgets need a QApplication.
    ui::HotelApplication app(argc, argv);
    // Fixes the screen at 96 dpi so font sizes do not depend on the machine running the tests.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    PlatformUiTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform_ui.moc"
