// Receipts: the bytes sent to the device for each kind, the tail's line
// breaks, the device names, and silent failure.

#include "HotelTestMain.h"
#include "PromptRecorder.h"
#include "TestFolder.h"
#include "TestSql.h"

#include "data/DataModule.h"
#include "login/Session.h"
#include "receipt/PrintReceipt.h"
#include "settings/Settings.h"
#include "text/Gbk.h"
#include "core/Clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// init fixes the application clock at this moment, so every receipt prints the same date line.
const QDateTime kMoment(QDate(2024, 3, 5), QTime(9, 7, 3));
// kMoment as a receipt prints it, with three blanks between the date and the time.
const QString kDateLine = QStringLiteral("2024-03-05   09:07:03");
const QString kOperator = QStringLiteral("0007");
const QString kCard = QStringLiteral("80001");

QString tildes(int n)
{
    return QString(n, u'~');
}

// One receipt line: GBK bytes, then CR LF.
QByteArray line(const QByteArray &bytes)
{
    return bytes + "\r\n";
}
// Converting to GBK first makes each Chinese character two bytes, which is what centring and
// wrapping count.
QByteArray line(const QString &text)
{
    return line(gbk::toGbk(text));
}

// Each text becomes its own line ending in CR LF; an empty list gives no bytes.
QByteArray lines(const QStringList &texts)
{
    QByteArray out;
    for (const QString &t : texts)
        out += line(t);
    return out;
}

// Every receipt opens with this line.
const QByteArray kWelcome = line(QStringLiteral("          欢 迎 光 临"));
// Every receipt kind ends with these bytes, and a receipt cut short does not.
const QByteArray kEnd = QByteArray::fromHex("0b1b4a8c0d0a" "0a0d0a");
// Only the test receipt sends these bytes, after its closing line and just before kEnd.
const QByteArray kPulse = QByteArray::fromHex("1b70070d0a");

// The shop line is the shop name after this many blanks.
QByteArray shopLine(int blanks, const QString &shop)
{
    return line(QString(blanks, u' ') + shop);
}

// Rule, date and time, operator, rule.
QByteArray footer()
{
    return lines({tildes(32), kDateLine, QStringLiteral("经手人： ") + kOperator, tildes(32)});
}

// The test receipt's layout: welcome, shop, test-passed line, wrapped tail, thank-you line, then
// kPulse and kEnd. It has no footer, because it names no member.
QByteArray testReceipt(const QByteArray &shop, const QStringList &tailLines)
{
    return kWelcome + shop + line(tildes(7) + QStringLiteral("POS打印机测试通过") + tildes(7))
           + lines(tailLines) + line(tildes(11) + QStringLiteral(" 谢谢惠顾 ") + tildes(11)) + kPulse + kEnd;
}

// Forty single-byte digits, which wrap into 31 and 9.
const QString kFortyDigits = QStringLiteral("1234567890123456789012345678901234567890");
// Twenty Chinese characters, forty GBK bytes, which wrap into 16 and 4 characters.
const QString kTwentyHanzi = QStringLiteral("欢迎再次光临本店祝您生活愉快万事如意吉祥");

} // namespace

// Each test writes the receipt settings, prints to a file in a temporary folder and compares the
// bytes there with the bytes built by the helpers above.
class TestReceipt : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void testReceiptCentresShopName_data();
    void testReceiptCentresShopName();
    void consumptionReceipt_data();
    void consumptionReceipt();
    void redemptionReceipt_data();
    void redemptionReceipt();
    void currentPointsIncludeCommittedSave();
    void switchOffPrintsOnlyTestReceipt();
    void deviceNeverDestroysFiles_data();
    void deviceNeverDestroysFiles();
    void unreadablePointsEndAfterHeading();
    void unopenableDevicePrintsNothing_data();
    void unopenableDevicePrintsNothing();
    void emptyDeviceNamePrintsNothing();

    void tailWrapping_data();
    void tailWrapping();
    void dosPortNames_data();
    void dosPortNames();

private:
    void configure(const QString &shop, const QString &tail, bool printSwitch = true);
    QByteArray printed() const;
    // configure points the printer at this file, so printed() reads exactly what a print sent.
    QString receiptFile() const { return folder_->file(QStringLiteral("receipt.prn")); }
    void addMember(const QString &card, const QString &name, double points);
    double storedPoints(const QString &card) const;

    // The folder, data module and prompt recorder are created in init and destroyed in cleanup,
    // one set per test.
    TestFolder *folder_ = nullptr;
    DataModule *dm_ = nullptr;
    PromptRecorder *prompts_ = nullptr;
};

void TestReceipt::init()
{
    folder_ = new TestFolder;
    dm_ = new DataModule;
    // The database in the test folder holds the member table that receipts read the current points
    // from.
    dm_->connectDatabase(TestFolder::kPassword);
    currentSession().operatorNumber = kOperator;
    prompts_ = new PromptRecorder;
    appclock::setNowForTests(kMoment);
    // kCard's balance of 100 is what a receipt prints as current points when the receipt passes no
    // balance of its own.
    addMember(kCard, QStringLiteral("张三"), 100);
}

void TestReceipt::cleanup()
{
    // cleanup undoes init in the reverse order: the clock override, the prompts, the session, the
    // database, then the folder.
    appclock::setNowForTests(QDateTime());
    delete prompts_;
    prompts_ = nullptr;
    currentSession() = {};
    delete dm_;
    dm_ = nullptr;
    delete folder_;
    folder_ = nullptr;
}

// The settings are written before readReceiptSettings reads them back, so each test must call
// configure before building its settings.
void TestReceipt::configure(const QString &shop, const QString &tail, bool printSwitch)
{
    settings::writeString(settings::kPrinterPort, receiptFile());
    settings::writeString(settings::kShopName, shop);
    settings::writeString(settings::kReceiptTail, tail);
    settings::writeBool(settings::kPrintReceipt, printSwitch);
}

QByteArray TestReceipt::printed() const
{
    QFile file(receiptFile());
    // A file that was never written gives a placeholder that no expected receipt equals, so the
    // comparison fails and shows it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<nothing printed>");
}

void TestReceipt::addMember(const QString &card, const QString &name, double points)
{
    testExec(QStringLiteral("insert into 会员卡信息 (会员卡号, 会员姓名, 积分) values (:c, :n, :p)"),
             {{QStringLiteral("c"), card}, {QStringLiteral("n"), name}, {QStringLiteral("p"), points}});
}

double TestReceipt::storedPoints(const QString &card) const
{
    return testValue(QStringLiteral("select 积分 from 会员卡信息 where 会员卡号 = :c"), {{QStringLiteral("c"), card}})
        .asFloat();
}

void TestReceipt::testReceiptCentresShopName_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<int>("blanks");

    // With a 32-byte line, the blanks are (32 - bytes) / 2 rounded down: empty gives 16, 3 bytes
    // give 14, 8 give 12, 17 give 7.
    QTest::newRow("empty") << QString() << 16;
    QTest::newRow("3 bytes, odd") << QStringLiteral("abc") << 14;
    QTest::newRow("8 bytes") << QStringLiteral("四季酒店") << 12;
    QTest::newRow("17 bytes") << QStringLiteral("Zentavo软件工作室") << 7;
    // At 31 bytes, (32 - 31) / 2 rounds down to 0; names of 32 bytes or more get no blanks and are
    // printed whole, never cut.
    QTest::newRow("31 bytes") << QStringLiteral("A十五个汉字十五个汉字十五个汉字") << 0;
    QTest::newRow("32 bytes") << QStringLiteral("十六个汉字十六个汉字十六个汉字六") << 0;
    QTest::newRow("40 bytes, not cut") << QStringLiteral("二十个汉字二十个汉字二十个汉字二十个汉字") << 0;
}

void TestReceipt::testReceiptCentresShopName()
{
    QFETCH(QString, shop);
    QFETCH(int, blanks);
    // The print switch is off, yet the test receipt still prints; its tail of 40 digits wraps into
    // 31 and 9.
    configure(shop, kFortyDigits, false);

    printTestReceipt(readReceiptSettings());

    QCOMPARE(printed(), testReceipt(shopLine(blanks, shop), {kFortyDigits.left(31), kFortyDigits.mid(31)}));
    // A successful print shows no message box.
    QVERIFY(prompts_->asked().isEmpty());
}

void TestReceipt::consumptionReceipt_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("currentPoints");
    QTest::addColumn<QStringList>("tailLines");

    QTest::newRow("three items, tail of 40 digits")
        << kCard << QStringList{QStringLiteral("红烧肉"), QStringLiteral("啤酒"), QStringLiteral("米饭")}
        << QStringLiteral("128.5") << kFortyDigits << QStringLiteral("100")
        << QStringList{kFortyDigits.left(31), kFortyDigits.mid(31)};
    QTest::newRow("no items, empty amount, no tail")
        << kCard << QStringList{} << QString() << QString() << QStringLiteral("100") << QStringList{};
    QTest::newRow("tail of 20 Chinese characters")
        << kCard << QStringList{QStringLiteral("客房")} << QStringLiteral("300") << kTwentyHanzi
        << QStringLiteral("100") << QStringList{kTwentyHanzi.left(16), kTwentyHanzi.mid(16)};
    // For a card no member has, the current points line is printed with nothing after the label.
    QTest::newRow("card no member has") << QStringLiteral("99999") << QStringList{} << QStringLiteral("5") << QString()
                                        << QString() << QStringList{};
}

void TestReceipt::consumptionReceipt()
{
    QFETCH(QString, card);
    QFETCH(QStringList, items);
    QFETCH(QString, amount);
    QFETCH(QString, tail);
    QFETCH(QString, currentPoints);
    QFETCH(QStringList, tailLines);
    const QString shop = QStringLiteral("四季酒店");
    configure(shop, tail);

    // The receipt passes earned points of 1.67, while the current points are read from the
    // database when it prints, 100 for kCard.
    printReceipt(readReceiptSettings(), ConsumptionReceipt{card, QStringLiteral("张三"), items, amount, QStringLiteral("1.67")});

    // The heading is 11 tildes, four Chinese characters of 8 bytes and 13 tildes, 32 bytes in all.
    QByteArray expected = kWelcome + shopLine(12, shop) + line(tildes(11) + QStringLiteral("增加积分") + tildes(13))
                          + line(QStringLiteral("会员卡号： ") + card) + line(QStringLiteral("会员姓名： 张三"));
    // Each consumption item gets its own line, and no items give no lines.
    for (const QString &item : items)
        expected += line(QStringLiteral("消费项目： ") + item);
    // A consumption receipt ends with the footer, then the tail, then kEnd, with no kPulse.
    expected += line(QStringLiteral("消费金额： ") + amount) + line(QStringLiteral("增加积分： 1.67"))
                + line(QStringLiteral("现有积分： ") + currentPoints) + footer() + lines(tailLines) + kEnd;
    QCOMPARE(printed(), expected);
    QVERIFY(prompts_->asked().isEmpty());
}

void TestReceipt::redemptionReceipt_data()
{
    QTest::addColumn<QString>("gift");
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QStringList>("tailLines");

    // An empty gift still prints its label line, and so does a cash value of 0.
    QTest::newRow("cash") << QString() << QStringLiteral("50") << QStringLiteral("Thank you")
                          << QStringList{QStringLiteral("Thank you")};
    QTest::newRow("gift") << QStringLiteral("保温杯") << QStringLiteral("0") << QStringLiteral("Thank you")
                          << QStringList{QStringLiteral("Thank you")};
    // The window's tail box holds the lines the operator typed.
    QTest::newRow("tail of two lines") << QString() << QStringLiteral("50") << QStringLiteral("谢谢惠顾\r\n欢迎再来\n")
                                       << QStringList{QStringLiteral("谢谢惠顾"), QStringLiteral("欢迎再来")};
}

void TestReceipt::redemptionReceipt()
{
    QFETCH(QString, gift);
    QFETCH(QString, cash);
    QFETCH(QString, tail);
    QFETCH(QStringList, tailLines);
    const QString shop = QStringLiteral("Zentavo软件工作室");
    // The configured tail is overridden below by the row's tail, as the window hands its own tail
    // over.
    configure(shop, QStringLiteral("Thank you"));

    ReceiptSettings settings = readReceiptSettings();
    settings.tail = tail;
    // The tail splits on CR LF or LF, and the trailing line break adds no empty line.
    printReceipt(settings, RedemptionReceipt{kCard, QStringLiteral("张三"), QStringLiteral("40"), gift, cash});

    // The 17-byte shop name gets 7 blanks, and the current points come from the database, not from
    // the receipt.
    const QByteArray expected = kWelcome + shopLine(7, shop) + line(tildes(10) + QStringLiteral("积分兑换") + tildes(11))
                                + lines({QStringLiteral("会员卡号： ") + kCard, QStringLiteral("会员姓名： 张三"),
                                         QStringLiteral("兑换积分： 40"), QStringLiteral("兑换礼品： ") + gift,
                                         QStringLiteral("兑换现金： ") + cash, QStringLiteral("现有积分： 100")})
                                + footer() + lines(tailLines) + kEnd;
    QCOMPARE(printed(), expected);
    QVERIFY(prompts_->asked().isEmpty());
}

void TestReceipt::currentPointsIncludeCommittedSave()
{
    configure(QString(), QString());
    // The update commits through saveStatements before printing, so the receipt reads 100 + 33.33
    // = 133.33.
    const bool saved = saveStatements(*dm_, 
        [] {
            testExec(QStringLiteral("update 会员卡信息 set 积分 = 积分 + :p where 会员卡号 = :c"),
                     {{QStringLiteral("p"), 33.33}, {QStringLiteral("c"), kCard}});
        },
        {});
    QVERIFY(saved);

    printReceipt(readReceiptSettings(), ConsumptionReceipt{kCard, QStringLiteral("张三"), {}, QStringLiteral("100"),
                                                           QStringLiteral("33.33")});

    QVERIFY2(printed().contains(line(QStringLiteral("现有积分： 133.33"))), printed().constData());
}

void TestReceipt::switchOffPrintsOnlyTestReceipt()
{
    configure(QString(), QString(), false);
    const ReceiptSettings s = readReceiptSettings();
    QVERIFY(!s.printReceipt);

    printReceipt(s, ConsumptionReceipt{kCard, QStringLiteral("张三"), {}, QStringLiteral("1"), QStringLiteral("1")});
    printReceipt(s, RedemptionReceipt{kCard, QStringLiteral("张三"), QStringLiteral("1"), QString(), QStringLiteral("1")});
    // With the switch off, neither member receipt so much as creates the device file.
    QVERIFY(!QFile::exists(receiptFile()));

    printTestReceipt(s);
    // The test receipt prints anyway: an empty shop gives 16 blanks, and an empty tail gives no
    // tail lines.
    QCOMPARE(printed(), testReceipt(shopLine(16, QString()), {}));
}

namespace {

// Every regular file below a folder with its bytes.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Symbolic links are left out, so each file is read once under its own path and a link's
    // target is never counted twice.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink() && f.open(QIODevice::ReadOnly))
            files.insert(path, f.readAll());
    }
    return files;
}

// The first parallel port of lp0 to lp3 the system does not have, -1 when it has all.
int missingPort()
{
    // A dangling link at /dev/lpN still counts as present, because it occupies the name.
    for (int n = 0; n < 4; ++n)
        if (!QFileInfo::exists(QStringLiteral("/dev/lp%1").arg(n)) && !QFileInfo(QStringLiteral("/dev/lp%1").arg(n)).isSymLink())
            return n;
    return -1;
}

// How each device row prepares its path before printing.
enum class Setup { None, OldFile, HardLinkToDatabase, LinkToOldFile, LinkToDatabase, DanglingLink, FifoWithReader };

} // namespace

void TestReceipt::deviceNeverDestroysFiles_data()
{
    QTest::addColumn<QString>("device");  // %F: the program folder, %N: a missing port number
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("receives"); // the file that gets the receipt appended, empty for none

    // Each row gives a name, the device path, its setup and the file expected to receive the
    // receipt.
    const auto row = [](const char *name, const char *device, Setup setup, const char *receives) {
        QTest::newRow(name) << QString::fromUtf8(device) << int(setup) << QString::fromUtf8(receives);
    };
    // The rows with no receiving file must leave every file below the folder byte for byte as it
    // was.
    row("the database", "%Fdatabase/database.mdb", Setup::None, "");
    row("a new file of the database folder", "%Fdatabase/receipt.prn", Setup::None, "");
    row("the settings file", "%Fmyini.ini", Setup::None, "");
    row("a hard link to the database", "%Fcopy.mdb", Setup::HardLinkToDatabase, "");
    // An existing plain file gets the receipt appended after its old 4096 bytes, and a missing one
    // is created holding only the receipt.
    row("an existing file", "%Freceipt.prn", Setup::OldFile, "%Freceipt.prn");
    row("a missing file", "%Fnew.prn", Setup::None, "%Fnew.prn");
    row("a symbolic link to a file", "%Flink.prn", Setup::LinkToOldFile, "");
    row("a symbolic link to the database", "%Flink.prn", Setup::LinkToDatabase, "");
    row("a dangling symbolic link", "%Flink.prn", Setup::DanglingLink, "");
    // devicePath maps lptN to /dev/lp(N-1), so %N is the missing port number plus one, and both
    // rows name the same absent device.
    row("a missing parallel port", "lpt%N", Setup::None, "");
    row("a missing device file", "/dev/lp%n", Setup::None, "");
    row("a FIFO with a reader", "%Ffifo", Setup::FifoWithReader, "");
}

void TestReceipt::deviceNeverDestroysFiles()
{
    QFETCH(QString, device);
    QFETCH(int, setup);
    QFETCH(QString, receives);
    // The port rows are skipped when /dev has lp0 to lp3, since they need a port that is absent.
    const int port = missingPort();
    if (device.contains(u'%') && (device.contains(QLatin1String("%N")) || device.contains(QLatin1String("%n"))) && port < 0)
        QSKIP("this machine has all four parallel ports");
    const auto expand = [&](QString text) {
        return text.replace(QLatin1String("%F"), folder_->path())
            .replace(QLatin1String("%N"), QString::number(port + 1))
            .replace(QLatin1String("%n"), QString::number(port));
    };
    device = expand(device);
    receives = expand(receives);
    // The old content is written to receipt.prn, and for LinkToOldFile a symbolic link at the
    // device path points to it.
    const QByteArray old(4096, 'x');
    const QByteArray name = QFile::encodeName(device);
    const QByteArray oldFile = QFile::encodeName(folder_->file(QStringLiteral("receipt.prn")));
    int reader = -1;
    switch (Setup(setup)) {
    case Setup::None:
        break;
    case Setup::OldFile:
    case Setup::LinkToOldFile: {
        QFile f(QString::fromUtf8(oldFile));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
        if (Setup(setup) == Setup::LinkToOldFile)
            QCOMPARE(::symlink(oldFile.constData(), name.constData()), 0);
        break;
    }
    case Setup::HardLinkToDatabase:
        // A hard link shares the database's bytes, so writing a receipt through it would damage
        // the database.
        QCOMPARE(::link(QFile::encodeName(folder_->databasePath()).constData(), name.constData()), 0);
        break;
    case Setup::LinkToDatabase:
        QCOMPARE(::symlink(QFile::encodeName(folder_->databasePath()).constData(), name.constData()), 0);
        break;
    case Setup::DanglingLink:
        QCOMPARE(::symlink(QFile::encodeName(folder_->file(QStringLiteral("nothere.prn"))).constData(), name.constData()), 0);
        break;
    case Setup::FifoWithReader:
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // Opening the reader without blocking returns at once with no writer, and gives the print
        // a reader to write to.
        reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        break;
    }
    configure(QStringLiteral("abc"), QString());
    // configure sets the port to receipt.prn, so the row's device is written over it afterwards.
    settings::writeString(settings::kPrinterPort, device);
    const QMap<QString, QByteArray> before = filesBelow(folder_->path());
    // /dev is listed as well, so a print that created a device file would show.
    const QStringList devBefore = QDir(QStringLiteral("/dev")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);

    printTestReceipt(readReceiptSettings());

    // The shop abc gets 14 blanks and there is no tail.
    const QByteArray receipt = testReceipt(shopLine(14, QStringLiteral("abc")), {});
    QVERIFY(prompts_->asked().isEmpty());
    const QMap<QString, QByteArray> after = filesBelow(folder_->path());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // Every file that was there keeps its bytes, except the receiving file, which also gets
        // the receipt at its end.
        const QByteArray expected = it.key() == receives ? it.value() + receipt : it.value();
        QVERIFY2(after.value(it.key()) == expected, qPrintable(it.key()));
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.contains(it.key()))
            continue;
        // A file the print created must be the receiving file, holding exactly the receipt, with
        // permission bits 0600.
        QVERIFY2(it.key() == receives, qPrintable(QStringLiteral("made ") + it.key()));
        QCOMPARE(it.value(), receipt);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(it.key()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }
    if (!receives.isEmpty())
        QVERIFY2(after.contains(receives), qPrintable(receives));
    QCOMPARE(QDir(QStringLiteral("/dev")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden), devBefore);
    if (reader >= 0) {
        QByteArray got(8192, '\0');
        // read returns -1 when the FIFO holds nothing, and qMax turns that into an empty byte
        // array to compare.
        const ssize_t n = ::read(reader, got.data(), got.size());
        ::close(reader);
        QCOMPARE(got.left(int(qMax<ssize_t>(n, 0))), receipt);
    }
    // The database still opens and holds its member.
    dm_->connectDatabase(TestFolder::kPassword);
    // The database must still hold kCard with its 100 points, unchanged by the print.
    QCOMPARE(storedPoints(kCard), 100.0);
}

void TestReceipt::unreadablePointsEndAfterHeading()
{
    configure(QStringLiteral("abc"), QStringLiteral("tail"));
    // Closing the connection leaves current points unreadable: printing stops after the heading,
    // shows no box, and sends neither the tail nor kEnd.
    dm_->connection.close();

    printReceipt(readReceiptSettings(), ConsumptionReceipt{kCard, QStringLiteral("张三"), {}, QStringLiteral("1"), QStringLiteral("1")});

    QCOMPARE(printed(), kWelcome + shopLine(14, QStringLiteral("abc")) + line(tildes(11) + QStringLiteral("增加积分") + tildes(13)));
    QVERIFY(prompts_->asked().isEmpty());
}

void TestReceipt::unopenableDevicePrintsNothing_data()
{
    QTest::addColumn<QString>("device");

    // Three paths that cannot be opened for writing: one inside a missing folder, the database
    // folder itself, and a FIFO with nobody reading it.
    QTest::newRow("missing folder") << QStringLiteral("no such folder/receipt.prn");
    QTest::newRow("a folder") << QStringLiteral("database");
    QTest::newRow("pipe without reader") << QStringLiteral("fifo");
}

void TestReceipt::unopenableDevicePrintsNothing()
{
    QFETCH(QString, device);
    const QString path = folder_->file(device);
    // The FIFO is made in every row, but only the last row prints to it.
    QVERIFY(::mkfifo(QFile::encodeName(folder_->file(QStringLiteral("fifo"))).constData(), 0600) == 0);
    configure(QStringLiteral("abc"), QStringLiteral("tail"));
    settings::writeString(settings::kPrinterPort, path);
    const ReceiptSettings s = readReceiptSettings();

    printReceipt(s, ConsumptionReceipt{kCard, QStringLiteral("张三"), {}, QStringLiteral("1"), QStringLiteral("1")});
    printReceipt(s, RedemptionReceipt{kCard, QStringLiteral("张三"), QStringLiteral("1"), QString(), QStringLiteral("1")});
    printTestReceipt(s);

    // All three prints fail silently, showing no message box.
    QVERIFY(prompts_->asked().isEmpty());
    // A failed print must not create the missing folder.
    QVERIFY(!QFile::exists(folder_->file(QStringLiteral("no such folder"))));
    // The member's data is untouched.
    QCOMPARE(storedPoints(kCard), 100.0);
}

void TestReceipt::emptyDeviceNamePrintsNothing()
{
    // A temporary folder is made the working directory, so any file an empty device name creates
    // there shows up.
    QTemporaryDir cwd;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd.path()));
    configure(QStringLiteral("abc"), QStringLiteral("tail"));
    settings::writeString(settings::kPrinterPort, QString());
    const ReceiptSettings s = readReceiptSettings();

    printReceipt(s, ConsumptionReceipt{kCard, QStringLiteral("张三"), {}, QStringLiteral("1"), QStringLiteral("1")});
    printTestReceipt(s);

    const QStringList left = QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The old working directory is restored before the checks, because a failed QVERIFY returns at
    // once and the temporary folder is removed.
    QDir::setCurrent(before);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u',')));
    QVERIFY(prompts_->asked().isEmpty());
}

void TestReceipt::tailWrapping_data()
{
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QStringList>("expected");

    const QString d31 = kFortyDigits.left(31);
    QTest::newRow("empty") << QString() << QStringList{};
    // 31 digits fill a line, and 40 digits break into 31 and 9.
    QTest::newRow("31 digits fill a line") << d31 << QStringList{d31};
    QTest::newRow("40 digits") << kFortyDigits << QStringList{d31, kFortyDigits.mid(31)};
    QTest::newRow("16 Chinese fill a line") << kTwentyHanzi.left(16) << QStringList{kTwentyHanzi.left(16)};
    QTest::newRow("20 Chinese") << kTwentyHanzi << QStringList{kTwentyHanzi.left(16), kTwentyHanzi.mid(16)};
    // "Welcome to our hotel, see you " is 30 bytes; "again" would not fit after it, so it moves to
    // the next line whole.
    QTest::newRow("word that does not fit moves whole")
        << QStringLiteral("Welcome to our hotel, see you again") << QStringList{QStringLiteral("Welcome to our hotel, see you "), QStringLiteral("again")};
    // The blank after 31 digits stays at the end of the first line, and the next word starts a new
    // line.
    QTest::newRow("blank at the break ends the line") << d31 + QStringLiteral(" next")
                                                      << QStringList{d31 + u' ', QStringLiteral("next")};
    // A word longer than a line goes on lines of its own and is cut at 31 digits.
    QTest::newRow("long word after a short one is cut on its own lines")
        << QStringLiteral("ab ") + kFortyDigits << QStringList{QStringLiteral("ab "), d31, kFortyDigits.mid(31)};
    QTest::newRow("break between Chinese and a following word")
        << kTwentyHanzi.left(15) + QStringLiteral("abcd") << QStringList{kTwentyHanzi.left(15), QStringLiteral("abcd")};
    // 15 Chinese characters are 30 bytes, so two letters still fit, and four go to the next line.
    QTest::newRow("Chinese and a short word share a line")
        << kTwentyHanzi.left(15) + QStringLiteral("ab") << QStringList{kTwentyHanzi.left(15) + QStringLiteral("ab")};
    // 13 Chinese characters and 6 letters are 26 + 6 = 32 bytes, and the 2 characters after them
    // start a new line.
    QTest::newRow("mixed widths: 13 Chinese and 6 letters")
        << kTwentyHanzi.left(13) + QStringLiteral("abcdef") + kTwentyHanzi.left(2)
        << QStringList{kTwentyHanzi.left(13) + QStringLiteral("abcdef"), kTwentyHanzi.left(2)};
    // The Chinese colon counts as two bytes, so the test expects a break right after it, leaving
    // the 26 eights on a line of their own.
    QTest::newRow("full-width colon is double-byte")
        << QStringLiteral("电话：") + QString(26, u'8') << QStringList{QStringLiteral("电话："), QString(26, u'8')};
}

void TestReceipt::tailWrapping()
{
    QFETCH(QString, tail);
    QFETCH(QStringList, expected);

    QList<QByteArray> want;
    for (const QString &t : expected)
        want << gbk::toGbk(t);
    // wrapTail works on GBK bytes and returns each line without its line ending.
    QCOMPARE(receipt::wrapTail(gbk::toGbk(tail)), want);
}

void TestReceipt::dosPortNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");

    // lpt1 to lpt4, in any case of letters, map to /dev/lp0 to /dev/lp3.
    QTest::newRow("lpt1") << QStringLiteral("lpt1") << QStringLiteral("/dev/lp0");
    QTest::newRow("LPT2") << QStringLiteral("LPT2") << QStringLiteral("/dev/lp1");
    QTest::newRow("Lpt3") << QStringLiteral("Lpt3") << QStringLiteral("/dev/lp2");
    QTest::newRow("lPT4") << QStringLiteral("lPT4") << QStringLiteral("/dev/lp3");
    // Any other lpt number is not a port and stays a plain file name, and so does any path.
    QTest::newRow("lpt5 is a file name") << QStringLiteral("lpt5") << QStringLiteral("lpt5");
    QTest::newRow("lpt0 is a file name") << QStringLiteral("lpt0") << QStringLiteral("lpt0");
    QTest::newRow("lpt10 is a file name") << QStringLiteral("lpt10") << QStringLiteral("lpt10");
    QTest::newRow("a path stays") << QStringLiteral("/dev/usb/lp0") << QStringLiteral("/dev/usb/lp0");
}

void TestReceipt::dosPortNames()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(receipt::devicePath(name), path);
}

HOTEL_TEST_MAIN(TestReceipt)
#include "tst_receipt.moc"
