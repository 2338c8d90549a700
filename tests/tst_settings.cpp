/*
 * Tests the INI reader and writer, and the settings functions built on them, against a file named
 * myini.ini in a temporary folder. Before every test, init deletes the file and points the program
 * folder override at that folder, so each test starts with no file and settings::filePath resolves
 * into it. The data-driven tests write raw bytes with put(), often GBK text made by g(), run one
 * IniFile call, and compare either the result or the exact bytes onDisk() finds. The other tests
 * cover the settings layer, failed writes, short writes and randomly damaged files.
 */
#include "FileSizeLimit.h"

#include "core/Error.h"
#include "core/ProgramFolder.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// GBK bytes of UTF-8 source text.
QByteArray g(const char *utf8)
{
    return gbk::toGbk(QString::fromUtf8(utf8));
}

}

class SettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // This is the same file the settings functions use once init has set the override, as
    // settingsCreateFileInGbk checks.
    QString path() const { return dir_.filePath(QStringLiteral("myini.ini")); }

    void put(const QByteArray &content)
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // QCOMPARE inside a helper returns only from put itself. A failed write is recorded as a
        // failure, but the calling test goes on.
        QCOMPARE(file.write(content), content.size());
    }

    QByteArray onDisk() const
    {
        QFile file(path());
        // A missing file reads as the marker text rather than as empty, so a test can tell an
        // empty file from no file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void init()
    {
        QFile::remove(path());
        programfolder::setOverride(dir_.path());
    }
    // Clears the override, so later code is not pointed at a folder that QTemporaryDir deletes.
    void cleanupTestCase() { programfolder::setOverride(QString()); }

    void readString_data();
    void readString();
    void readBool_data();
    void readBool();
    void write_data();
    void write();
    void settingsCreateFileInGbk();
    void settingsReadFileAnew();
    void writeFailure();
    void shortWriteKeepsFile();
    void damagedFiles();
};

void SettingsTest::readString_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("def");
    QTest::addColumn<QString>("expected");

    auto row = [](const char *name, const QByteArray &content, const char *section, const char *key,
                  const char *def, const QString &expected) {
        QTest::newRow(name) << true << content << QString::fromUtf8(section) << QString::fromUtf8(key)
                            << QString::fromUtf8(def) << expected;
    };

    // This is the only row with no file: put is skipped and the default comes back.
    QTest::newRow("no file") << false << QByteArray() << "s" << "k" << "def" << "def";
    row("empty file", "", "s", "k", "def", "def");
    row("no section", "[other]\r\nk=v\r\n", "s", "k", "def", "def");
    row("no key", "[s]\r\nx=1\r\n", "s", "k", "def", "def");
    // A key that is present with nothing after '=' yields the empty string, not the default.
    row("empty value is not the default", "[s]\r\nk=\r\n", "s", "k", "def", "");
    row("key before any section", "k=1\r\n[s]\r\n", "s", "k", "def", "def");
    row("key of the next section", "[s]\r\n[t]\r\nk=1\r\n", "s", "k", "def", "def");
    // Only keys under the asked section count: the earlier [a] k=1 is passed over and 2 is found.
    row("key in a later section", "[a]\r\nk=1\r\n[s]\r\nk=2\r\n", "s", "k", "def", "2");
    // A section named twice is searched in both places. The first [s] lacks k and the second has
    // it.
    row("section named twice", "[s]\r\na=1\r\n[t]\r\n[s]\r\nk=2\r\n", "s", "k", "def", "2");
    // When a key is repeated, the first one wins. write_data's "replace the first of two" row
    // follows the same rule.
    row("first of two keys", "[s]\r\nk=1\r\nk=2\r\n", "s", "k", "def", "1");
    row("section in another case", "[Main]\r\nk=1\r\n", "MAIN", "k", "def", "1");
    row("key in another case", g("[程序参数]\r\nABC=1\r\n"), "程序参数", "abc", "def", "1");
    row("chinese names and value", g("[程序参数]\r\n店铺名称=金海岸\r\n"), "程序参数", "店铺名称", "",
        QStringLiteral("金海岸"));
    // As the row name says, this section name's GBK form has ']' as its second byte. The section
    // line must therefore be read character by character in GBK, not byte by byte.
    row("second GBK byte is ']'", g("[乚]\r\nk=1\r\n"), "乚", "k", "def", "1");
    // Blanks and tabs are cut around names and around the value, but the blank inside "v w" stays.
    row("blanks and tabs", "[ s ]\r\n \t k \t=\t v w \t\r\n", "s", "k", "def", "v w");
    row("names asked with blanks", "[s]\r\nk=1\r\n", " s ", "\tk ", "def", "1");
    row("value holds '='", "[s]\r\nk=a=b\r\n", "s", "k", "def", "a=b");
    row("LF line ends", "[s]\nk=v\n", "s", "k", "def", "v");
    row("no line end at the end", "[s]\r\nk=v", "s", "k", "def", "v");
    row("comment is no section", "[s]\r\n ; [t]\r\nk=1\r\n", "s", "k", "def", "1");
    // Matching outer quotes are stripped after trimming. A lone quote, quotes that differ and
    // quotes inside the value are left as they are, as the rows below show.
    row("double quotes", "[s]\r\nk=\"a b\"\r\n", "s", "k", "", "a b");
    row("single quotes", "[s]\r\nk='a'\r\n", "s", "k", "", "a");
    row("blanks kept inside quotes", "[s]\r\nk= \" a \" \r\n", "s", "k", "", " a ");
    row("empty quotes", "[s]\r\nk=\"\"\r\n", "s", "k", "def", "");
    row("quotes that differ", "[s]\r\nk=\"a'\r\n", "s", "k", "", "\"a'");
    row("one quote", "[s]\r\nk=\"\r\n", "s", "k", "", "\"");
    row("quotes inside", "[s]\r\nk=a\"b\"\r\n", "s", "k", "", "a\"b\"");
    // The default comes back with trailing blanks cut and leading ones kept: "abc  " gives "abc",
    // but " abc" stays " abc".
    row("default loses trailing blanks", "[s]\r\n", "s", "k", "abc  ", "abc");
    row("default keeps leading blanks", "[s]\r\n", "s", "k", " abc", " abc");

    // Values are limited to 2047 bytes, so 3000 a's come back as 2047. A two-byte character is
    // never split: 2046 a's plus 会 would need 2048 bytes, so 会 is dropped. 2045 a's plus 会 fill
    // exactly 2047, so 会 stays and 员 goes. Quotes are stripped before the cut, so 2047 quoted a's
    // come back whole.
    const QByteArray a2045(2045, 'a'), a2046(2046, 'a'), a2047(2047, 'a');
    row("value cut to 2047 bytes", "[s]\r\nk=" + QByteArray(3000, 'a') + "\r\n", "s", "k", "",
        QString::fromLatin1(a2047));
    row("cut before a two-byte character", "[s]\r\nk=" + a2046 + g("会员") + "\r\n", "s", "k", "",
        QString::fromLatin1(a2046));
    row("two-byte character ends at 2047", "[s]\r\nk=" + a2045 + g("会员") + "\r\n", "s", "k", "",
        QString::fromLatin1(a2045) + QStringLiteral("会"));
    row("quotes go before the cut", "[s]\r\nk=\"" + a2047 + "\"\r\n", "s", "k", "",
        QString::fromLatin1(a2047));
}

void SettingsTest::readString()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, def);
    QFETCH(QString, expected);
    if (fileExists)
        put(content);
    QCOMPARE(IniFile(path()).readString(section, key, def), expected);
}

void SettingsTest::readBool_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("def");
    QTest::addColumn<bool>("expected");

    // Any integer other than zero reads as true, in decimal or in hex ($10, 0x0). Values such as
    // abc, true, an empty value or one too big give back the default.
    QTest::newRow("1") << QByteArray("k=1") << false << true;
    QTest::newRow("0") << QByteArray("k=0") << true << false;
    QTest::newRow("-1") << QByteArray("k=-1") << false << true;
    QTest::newRow("2") << QByteArray("k=2") << false << true;
    QTest::newRow("blanks around") << QByteArray("k= 1 ") << false << true;
    QTest::newRow("hex $") << QByteArray("k=$10") << false << true;
    QTest::newRow("hex 0x zero") << QByteArray("k=0x0") << true << false;
    QTest::newRow("key in another case") << QByteArray("K=1") << false << true;
    QTest::newRow("abc, default true") << QByteArray("k=abc") << true << true;
    QTest::newRow("abc, default false") << QByteArray("k=abc") << false << false;
    QTest::newRow("empty, default true") << QByteArray("k=") << true << true;
    QTest::newRow("empty, default false") << QByteArray("k=") << false << false;
    QTest::newRow("1.5") << QByteArray("k=1.5") << true << true;
    QTest::newRow("true is no number") << QByteArray("k=true") << false << false;
    QTest::newRow("too big") << QByteArray("k=99999999999") << false << false;
    QTest::newRow("no key, default true") << QByteArray("x=0") << true << true;
    QTest::newRow("no key, default false") << QByteArray("x=1") << false << false;
}

void SettingsTest::readBool()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, def);
    QFETCH(bool, expected);
    put("[s]\r\n" + line + "\r\n");
    QCOMPARE(IniFile(path()).readBool(QStringLiteral("s"), QStringLiteral("k"), def), expected);
}

void SettingsTest::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Every kind of line that a write must leave alone.
    const QByteArray head = g("; 设置\r\n\r\n[其他]\r\nk=x\r\n[程序参数]\r\n");
    // The tail holds raw bytes that need not decode as GBK and a last line with no line end. The
    // write must leave all of these unchanged.
    const QByteArray tail = g("打印小票=1\r\n") + "note=\xe4\xb8\xad\r\n"
                            + "\r\n[t]\r\n\xfe\xfe=\x81\r\nz=9";
    // Only the value changes. The replaced line keeps its LF line end, and every other line stays
    // byte for byte.
    QTest::newRow("replace, rest kept byte for byte")
        << head + g("店铺名称=旧店\n") + tail << "程序参数" << "店铺名称" << "新店"
        << head + g("店铺名称=新店\n") + tail;
    // The text up to '=' and the blank after it are kept, while the old value and its trailing
    // blanks are replaced: "k = old  " becomes "k = new".
    QTest::newRow("replace, blanks before the value kept")
        << QByteArray("[s]\r\nk = old  \r\n") << "s" << "k" << "new" << QByteArray("[s]\r\nk = new\r\n");
    QTest::newRow("replace the first of two")
        << QByteArray("[s]\r\nk=1\r\nk=2\r\n") << "s" << "k" << "9" << QByteArray("[s]\r\nk=9\r\nk=2\r\n");
    QTest::newRow("replace, names in another case kept")
        << QByteArray("[S]\r\nKey=1\r\n") << "s" << "key" << "2" << QByteArray("[S]\r\nKey=2\r\n");
    QTest::newRow("replace in the section named again")
        << QByteArray("[s]\r\na=1\r\n[s]\r\nk=1\r\n") << "s" << "k" << "2"
        << QByteArray("[s]\r\na=1\r\n[s]\r\nk=2\r\n");
    QTest::newRow("replace a last line without line end")
        << QByteArray("[s]\r\nk=1") << "s" << "k" << "22" << QByteArray("[s]\r\nk=22");
    // A new key goes right after the last non-blank line of its section, here "; c", so the blank
    // lines before [t] stay after it.
    QTest::newRow("add key after the last non-blank line")
        << QByteArray("[s]\r\na=1\r\n; c\r\n\r\n\r\n[t]\r\nb=2\r\n") << "s" << "k" << "v"
        << QByteArray("[s]\r\na=1\r\n; c\r\nk=v\r\n\r\n\r\n[t]\r\nb=2\r\n");
    QTest::newRow("add key to an empty section")
        << QByteArray("[s]\r\n\r\n[t]\r\n") << "s" << "k" << "v" << QByteArray("[s]\r\nk=v\r\n\r\n[t]\r\n");
    QTest::newRow("add key after a line without line end")
        << QByteArray("[s]\r\na=1") << "s" << "k" << "v" << QByteArray("[s]\r\na=1\r\nk=v\r\n");
    // An added line ends in CRLF even in a file with LF line ends. A last line without a line end
    // gets CRLF first, as the rows around this one show.
    QTest::newRow("add key, new line ends in CRLF")
        << QByteArray("[s]\na=1\n") << "s" << "k" << "v" << QByteArray("[s]\na=1\nk=v\r\n");
    // A key before the first section belongs to no section, so the write adds k under [s] and
    // keeps the first line.
    QTest::newRow("a key before any section does not count")
        << QByteArray("k=1\r\n[s]\r\n") << "s" << "k" << "2" << QByteArray("k=1\r\n[s]\r\nk=2\r\n");
    QTest::newRow("add section at the end")
        << QByteArray("[t]\r\nb=2\r\n\r\n") << "s" << "k" << "v" << QByteArray("[t]\r\nb=2\r\n\r\n[s]\r\nk=v\r\n");
    QTest::newRow("add section after a line without line end")
        << QByteArray("[t]\r\nb=2") << "s" << "k" << "v" << QByteArray("[t]\r\nb=2\r\n[s]\r\nk=v\r\n");
    QTest::newRow("empty file") << QByteArray() << "s" << "k" << "v" << QByteArray("[s]\r\nk=v\r\n");
    QTest::newRow("empty value") << QByteArray("[s]\r\nk=1\r\n") << "s" << "k" << "" << QByteArray("[s]\r\nk=\r\n");
}

void SettingsTest::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    put(before);
    IniFile ini(path());
    ini.writeString(section, key, value);
    QCOMPARE(onDisk(), after);
    // The same IniFile object must read back the value it wrote.
    QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), value);
}

void SettingsTest::settingsCreateFileInGbk()
{
    QCOMPARE(settings::filePath(), path());
    QCOMPARE(settings::readString(settings::kShopName, QStringLiteral("无")), QStringLiteral("无"));

    settings::writeString(settings::kShopName, QStringLiteral("金海岸大酒店"));
    // The file is compared with a fixed GBK byte sequence rather than re-encoded here, so any
    // change of encoding or layout shows up.
    QCOMPARE(onDisk(), QByteArray::fromHex("5bb3ccd0f2b2cecafd5d0d0ab5eac6ccc3fbb3c63dbdf0baa3b0b6b4f3bec6b5ea0d0a"));
    QCOMPARE(settings::readString(settings::kShopName, QString()), QStringLiteral("金海岸大酒店"));

    settings::writeBool(settings::kPrintReceipt, true);
    // Only the new last line is checked, since the shop-name line before it was written first.
    QVERIFY(onDisk().endsWith(QByteArray::fromHex("b4f2d3a1d0a1c6b13d310d0a")));
    QCOMPARE(settings::readBool(settings::kPrintReceipt, false), true);
    settings::writeBool(settings::kPrintReceipt, false);
    QCOMPARE(settings::readBool(settings::kPrintReceipt, true), false);

    // The temporary file of each write is gone.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"myini.ini"});
}

void SettingsTest::settingsReadFileAnew()
{
    put(g("[程序参数]\r\n广告语=欢迎光临\r\n"));
    // Each settings read sees the file as it is now: a changed value shows at once, and a deleted
    // file gives the default.
    QCOMPARE(settings::readString(settings::kSlogan, QString()), QStringLiteral("欢迎光临"));
    put(g("[程序参数]\r\n广告语=再见\r\n"));
    QCOMPARE(settings::readString(settings::kSlogan, QString()), QStringLiteral("再见"));
    QFile::remove(path());
    QCOMPARE(settings::readString(settings::kSlogan, QStringLiteral("无")), QStringLiteral("无"));
}

void SettingsTest::writeFailure()
{
    const QString missing = dir_.filePath(QStringLiteral("no such folder/myini.ini"));
    try {
        // The error must name the path in native separators but must not contain the value
        // "secret".
        IniFile(missing).writeString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("secret"));
        QFAIL("no Error thrown");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(missing)), qPrintable(e.message()));
        QVERIFY(!e.message().contains(QStringLiteral("secret")));
    }
    // A failed write leaves no file at the target.
    QVERIFY(!QFile::exists(missing));
}

void SettingsTest::shortWriteKeepsFile()
{
    // A write that the disk takes only in part fails and leaves the file whole.
    const QByteArray before = "[s]\r\na=1\r\npassword=kept\r\n";
    put(before);
    {
        // The limit allows the old size plus 100 bytes, which a 500-character value cannot fit in.
        // It is scoped so that it ends before onDisk reads the file.
        const FileSizeLimit limit(before.size() + 100);
        try {
            IniFile(path()).writeString(QStringLiteral("s"), QStringLiteral("a"), QString(500, u'x'));
            QFAIL("no Error thrown");
        } catch (const Error &) {
        }
    }
    QCOMPARE(onDisk(), before);
    // Only myini.ini remains, so the partly written temporary file was removed.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("myini.ini")});
}

void SettingsTest::damagedFiles()
{
    // Cut, flipped and inserted bytes (GBK lead bytes at line and file ends,
    // NULs, lone CRs): every read stays within 2047 bytes, and a write still
    // reads back.
    const QByteArray whole = g("[程序参数]\r\n店铺名称=金海岸大酒店\r\n广告语=\"欢迎光临\"\r\n小票尾=谢谢惠顾\r\n"
                               "打印小票=1\r\n[其他]\r\nk=v\r\n")
        + "[s]\r\nlong=" + QByteArray(3000, '\xb0') + "\r\n";
    const char odd[] = {'\x81', '\xfe', '\0', '\r', '\n', '[', ']', '=', '"', ';', ' '};
    // With a fixed seed, every run damages the file in the same 400 ways, so a failure can be
    // repeated.
    QRandomGenerator random(20261215);
    const QString section = QStringLiteral("程序参数");
    for (int round = 0; round < 400; ++round) {
        QByteArray data = whole;
        // Each round makes one to seven changes at random positions. A change cuts the file there,
        // overwrites one byte with any value, inserts one of the odd bytes, or removes 1 to 39
        // bytes.
        for (int n = random.bounded(1, 8); n > 0; --n) {
            const int at = random.bounded(int(data.size()) + 1);
            switch (random.bounded(4)) {
            case 0:
                data.truncate(at);
                break;
            case 1:
                if (at < data.size())
                    data[at] = char(random.bounded(256));
                break;
            case 2:
                data.insert(at, odd[random.bounded(int(sizeof odd))]);
                break;
            default:
                data.remove(at, random.bounded(1, 40));
            }
        }
        put(data);
        const IniFile file(path());
        for (const char *key : {"店铺名称", "广告语", "小票尾", "打印小票", "long", "k"}) {
            const QString value = file.readString(section, QString::fromUtf8(key), QString());
            // A value may hold bytes that do not decode as GBK and come back as replacement
            // characters. Re-encoding such a value says nothing of its byte count, so the 2047
            // check applies only to values without them.
            QVERIFY(gbk::toGbk(value).size() <= 2047 || value.contains(QChar::ReplacementCharacter));
            // The result is not checked; the call only has to return on damaged data.
            file.readBool(section, QString::fromUtf8(key), false);
        }
        // Whatever damage the round made, a write of 店铺名称 must read back through a fresh IniFile.
        IniFile(path()).writeString(section, QStringLiteral("店铺名称"), QStringLiteral("新店"));
        QCOMPARE(IniFile(path()).readString(section, QStringLiteral("店铺名称"), QStringLiteral("无")),
                 QStringLiteral("新店"));
    }
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
