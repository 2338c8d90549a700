/*
 * Builds and sends the small text receipt printed after a consumption or redemption save, or as a
 * printer test. The printReceipt overloads and printTestReceipt fill a receipt::Content and pass
 * it to print(). print() opens the device named in the settings and adds the shop name, tail,
 * current points, time and operator. It then turns everything into GBK lines through
 * receiptBytes() and writes them with Device. openDevice() decides which paths may be written at
 * all, wrapTail() breaks the typed tail by printed width, and every failure stops the printout
 * quietly.
 */
#include "PrintReceipt.h"

#include "core/ProgramFiles.h"
#include "core/ProgramFolder.h"
#include "data/DataModule.h"
#include "db/Statement.h"
#include "login/Session.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "text/Gbk.h"
#include "core/Clock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

ReceiptSettings readReceiptSettings()
{
    ReceiptSettings s;
    // One read of the file for all four.
    const QStringList v = settings::readStrings({{settings::kPrinterPort.toString(), QString()},
                                                 {settings::kShopName.toString(), QString()},
                                                 {settings::kReceiptTail.toString(), QString()},
                                                 {settings::kPrintReceipt.toString(), QString()}});
    s.device = v.at(0);
    s.shopName = v.at(1);
    s.tail = v.at(2);
    // A value that is not an integer leaves the switch off; any nonzero integer turns it on.
    s.printReceipt = IniFile::boolValue(v.at(3), false);
    return s;
}

namespace receipt {

namespace {

// kColumns counts the single-byte columns of a line; the other three are the width units
// wrapTail() measures with.
constexpr int kColumns = 32;
constexpr int kLineUnits = 217;
constexpr int kSingleUnits = 7;
constexpr int kDoubleUnits = 13;

// How long a device may accept no byte before the printout is given up.
constexpr int kStallMs = 10000;

const QString kWelcome = QStringLiteral("          欢 迎 光 临");
const QString kRule = QStringLiteral("~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
const QString kOperatorLabel = QStringLiteral("经手人： ");
const QString kClosing = QStringLiteral("~~~~~~~~~~~ 谢谢惠顾 ~~~~~~~~~~~");

QString heading(Kind kind)
{
    switch (kind) {
    case Kind::Consumption:
        return QStringLiteral("~~~~~~~~~~~增加积分~~~~~~~~~~~~~");
    case Kind::Redemption:
        return QStringLiteral("~~~~~~~~~~积分兑换~~~~~~~~~~~");
    // Test leaves the switch and takes the return below, as does any value outside the enum.
    case Kind::Test:
        break;
    }
    return QStringLiteral("~~~~~~~POS打印机测试通过~~~~~~~");
}

// The text with every character that prints, and no other: a control
// character from a pasted cell or a setting would reach the printer as a command.
QString printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // A valid surrogate pair is read as one code point and kept or dropped whole; a lone
        // surrogate is judged as its own unit.
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        const qsizetype length = QChar::requiresSurrogates(c) ? 2 : 1;
        if (QChar::isPrint(c))
            out += text.mid(i, length);
        i += length;
    }
    return out;
}

bool isLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

class Lines {
public:
    // Every line, text or raw bytes, ends in CR LF, the printer commands at the end of the receipt
    // included.
    void add(const QByteArray &bytes)
    {
        out_ += bytes;
        out_ += "\r\n";
    }
    // The receipt's own texts; what they show comes through printable().
    void add(const QString &text) { add(gbk::toGbk(text)); }
    QByteArray bytes() const { return out_; }

private:
    QByteArray out_;
};

}

QList<QByteArray> wrapTail(const QByteArray &gbkTail)
{
    QList<QByteArray> lines;
    QByteArray line;    // the line so far, without the blanks after its last word
    int width = 0;      // units of `line`
    QByteArray blanks;  // blanks after the last word, or leading blanks

    // flush() ends the current line with the blanks gathered after its last word, so trailing
    // blanks stay on the line they followed and the next line starts without them.
    const auto flush = [&] {
        lines.append(line + blanks);
        line.clear();
        blanks.clear();
        width = 0;
    };
    const auto place = [&](QByteArray word, int units) {
        // A word joins the current line only if the blanks before it, at 7 units each, plus the
        // word still fit in 217 units; otherwise the line is flushed and the word starts the next
        // one.
        if (!line.isEmpty() || !blanks.isEmpty()) {
            const int joined = width + int(blanks.size()) * kSingleUnits + units;
            if (joined <= kLineUnits) {
                line += blanks + word;
                width = joined;
                blanks.clear();
                return;
            }
            flush();
        }
        // Only a single-byte word can be wider than a whole line; it is cut.
        const int perLine = kLineUnits / kSingleUnits;
        // perLine is 217 / 7 = 31 bytes. A 40-byte word is 280 units: one 31-byte line goes out,
        // leaving 9 bytes and 63 units to start the next line.
        while (units > kLineUnits) {
            lines.append(word.left(perLine));
            word.remove(0, perLine);
            units -= perLine * kSingleUnits;
        }
        line = word;
        width = units;
    };

    const qsizetype n = gbkTail.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(gbkTail[i]);
        if (b == ' ') {
            blanks += ' ';
            ++i;
        } else if (isLeadByte(b) && i + 1 < n) {
            place(gbkTail.mid(i, 2), kDoubleUnits);
            i += 2;
        } else {
            // A single-byte word runs until a blank or the next double-byte character.
            qsizetype end = i + 1;
            while (end < n) {
                const auto c = static_cast<unsigned char>(gbkTail[end]);
                if (c == ' ' || (isLeadByte(c) && end + 1 < n))
                    break;
                ++end;
            }
            place(gbkTail.mid(i, end - i), int(end - i) * kSingleUnits);
            i = end;
        }
    }
    // Blanks with no word after them still become a line.
    if (!line.isEmpty() || !blanks.isEmpty())
        flush();
    return lines;
}

QByteArray receiptBytes(const Content &content)
{
    Lines out;
    out.add(kWelcome);

    QByteArray shop = gbk::toGbk(printable(content.shopName));
    // Centred by padding the left with half the free columns: a 10-byte name gets (32 - 10) / 2 =
    // 11 blanks. A name of 32 bytes or more is printed as it is.
    if (shop.size() < kColumns)
        shop.prepend(QByteArray((kColumns - shop.size()) / 2, ' '));
    out.add(shop);

    out.add(heading(content.kind));

    if (content.kind != Kind::Test) {
        // Without current points the receipt stops after the heading, before any member field,
        // tail or paper feed.
        if (!content.currentPoints)
            return out.bytes();
        // Each field is the label, a full-width colon and the value with its non-printing
        // characters removed.
        const auto field = [&](const char16_t *label, const QString &value) {
            out.add(QString::fromUtf16(label) + QStringLiteral("： ") + printable(value));
        };
        if (content.kind == Kind::Consumption) {
            const ConsumptionReceipt &c = content.consumption;
            field(u"会员卡号", c.cardNo);
            field(u"会员姓名", c.name);
            for (const QString &item : c.items)
                field(u"消费项目", item);
            field(u"消费金额", c.amount);
            field(u"增加积分", c.points);
        } else {
            const RedemptionReceipt &r = content.redemption;
            field(u"会员卡号", r.cardNo);
            field(u"会员姓名", r.name);
            field(u"兑换积分", r.points);
            field(u"兑换礼品", r.gift);
            field(u"兑换现金", r.cash);
        }
        field(u"现有积分", *content.currentPoints);

        out.add(kRule);
        out.add(content.printedAt.toString(QStringLiteral("yyyy-MM-dd   HH:mm:ss")));
        out.add(kOperatorLabel + printable(content.operatorNo));
        out.add(kRule);
    }

    // Each line the operator typed is wrapped on its own.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // An empty tail still splits into one empty piece, which wrapTail() turns into no line at all.
    for (const QString &typed : content.tail.split(lineBreak))
        for (const QByteArray &line : wrapTail(gbk::toGbk(printable(typed))))
            out.add(line);

    // Only the test receipt adds the closing rule and the drawer pulse.
    if (content.kind == Kind::Test) {
        out.add(kClosing);
        out.add(QByteArray("\x1b\x70\x07", 3)); // ESC p: pulse to open the cash drawer
    }
    out.add(QByteArray("\x0b\x1b\x4a\x8c", 4)); // VT, then ESC J 140: feed the paper
    out.add(QByteArray("\x0a", 1));
    return out.bytes();
}

QString devicePath(const QString &deviceName)
{
    // Only lpt1 to lpt4 map to ports, numbered from zero: LPT2 becomes /dev/lp1, while lpt5 stays
    // a path as typed.
    static const QRegularExpression dosPort(QStringLiteral("^lpt([1-4])$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = dosPort.match(deviceName);
    if (m.hasMatch())
        return QStringLiteral("/dev/lp%1").arg(m.captured(1).toInt() - 1);
    return deviceName;
}

bool namesProgramFile(const QString &deviceName)
{
    // A port name maps to a different path and so is never counted as a program file; an empty
    // name is none either.
    return !deviceName.isEmpty() && devicePath(deviceName) == deviceName
           && programfiles::leadsToProgramFile(deviceName);
}

namespace {

bool isUnder(const QString &canonicalPath, const QString &folder)
{
    // The folder must match whole or be followed by a slash, so /devices is not taken to be under
    // /dev.
    return !folder.isEmpty() && (canonicalPath == folder || canonicalPath.startsWith(folder + u'/'));
}

} // namespace

int openDevice(const QString &deviceName)
{
    if (deviceName.isEmpty())
        return -1;
    const QString path = devicePath(deviceName);
    constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    struct stat st;
    // A name that devicePath() changed is a port: it is opened without O_CREAT, so a missing port
    // fails, and it is kept only as a character device.
    if (path != deviceName) {
        // A parallel port only when the system has one; never made here.
        const int fd = ::open(QFile::encodeName(path).constData(), kFlags);
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    const QFileInfo info(path);
    // Links in the folder part are resolved here, and O_NOFOLLOW makes the open fail on a link in
    // the last part, so the checks see the real path. A folder that does not exist gives an empty
    // path and refuses the name.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return -1;
    const QString target = folder + u'/' + info.fileName();
    if (programfiles::isProgramPath(target))
        return -1;
    // A missing file is made for a receipt, but never a node of /dev.
    const int create = isUnder(folder, QStringLiteral("/dev")) ? 0 : O_CREAT;
    const int fd = ::open(QFile::encodeName(target).constData(), kFlags | O_APPEND | O_NOFOLLOW | create, 0600);
    if (fd < 0)
        return -1;
    // The opened file is checked again by its stat, so a regular file that is one of the program's
    // files is closed even when its path passed the name check.
    const bool usable = ::fstat(fd, &st) == 0
                        && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || (S_ISREG(st.st_mode) && !programfiles::isProgramFile(st)));
    if (!usable) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// The device for one receipt. It is opened without blocking, so a pipe
// without a reader fails at once instead of hanging the window; a device
// that stops taking bytes is given up after kStallMs.
class Device {
public:
    explicit Device(const QString &deviceName) : fd_(openDevice(deviceName)) {}
    ~Device()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    bool isOpen() const { return fd_ >= 0; }

    bool write(const QByteArray &bytes)
    {
        // A pipe whose reader went away must end the printout, not the program.
        sigset_t pipeSignal, oldMask, pending;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        // SIGPIPE is blocked during the write so that a closed pipe gives EPIPE instead of the
        // signal's default action. If the write raised one that was not already pending, it is
        // taken off the queue with a zero wait before the old mask returns, so it is not delivered
        // later.
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &oldMask);
        sigpending(&pending);
        const bool pipeWasPending = sigismember(&pending, SIGPIPE) == 1;

        bool brokenPipe = false;
        const bool ok = writeAll(bytes.constData(), size_t(bytes.size()), &brokenPipe);

        if (brokenPipe && !pipeWasPending) {
            const timespec zero{0, 0};
            sigtimedwait(&pipeSignal, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
        return ok;
    }

private:
    bool writeAll(const char *p, size_t left, bool *brokenPipe)
    {
        QDeadlineTimer stall(kStallMs);
        while (left > 0) {
            const ssize_t written = ::write(fd_, p, left);
            if (written > 0) {
                p += written;
                left -= size_t(written);
                stall.setRemainingTime(kStallMs);
                continue;
            }
            // A write that returns zero bytes is treated like EAGAIN.
            const int error = written < 0 ? errno : EAGAIN;
            if (error == EINTR)
                continue;
            // A full device is retried every 10 ms. The stall timer restarts after each write that
            // takes bytes, so only 10 s without progress ends the printout.
            if ((error == EAGAIN || error == EWOULDBLOCK) && !stall.hasExpired()) {
                ::poll(nullptr, 0, 10);
                continue;
            }
            *brokenPipe = error == EPIPE;
            return false;
        }
        return true;
    }

    int fd_ = -1;
};

std::optional<QString> readCurrentPoints(const QString &cardNo)
{
    if (!dataModule)
        return std::nullopt;
    try {
        Statement s(dataModule->connection, QStringLiteral("select 积分 from 会员卡信息 where 会员卡号 = :c"),
                    {{QStringLiteral("c"), cardNo}});
        // A card with no row gives an empty string, which still prints. A missing data module or a
        // failed query gives no value, and that cuts the receipt short.
        return s.step() ? s.column(QStringLiteral("积分")).asString() : QString();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void print(const ReceiptSettings &settings, Content content)
{
    try {
        if (settings.device.isEmpty())
            return;
        Device device(settings.device);
        if (!device.isOpen())
            return;
        // The shop name and tail always come from the settings passed in, overwriting anything the
        // caller put in content.
        content.shopName = settings.shopName;
        content.tail = settings.tail;
        if (content.kind != Kind::Test) {
            // Read only now, so the points include the save just committed.
            content.currentPoints = readCurrentPoints(content.kind == Kind::Consumption ? content.consumption.cardNo
                                                                                       : content.redemption.cardNo);
            content.printedAt = appclock::now();
            content.operatorNo = currentSession().operatorNumber;
        }
        device.write(receiptBytes(content));
    } catch (...) {
        // A receipt never disturbs the window that prints it.
    }
}

}

}

void printReceipt(const ReceiptSettings &settings, const ConsumptionReceipt &receipt)
{
    if (!settings.printReceipt)
        return;
    receipt::Content content;
    content.kind = receipt::Kind::Consumption;
    content.consumption = receipt;
    receipt::print(settings, content);
}

void printReceipt(const ReceiptSettings &settings, const RedemptionReceipt &receipt)
{
    if (!settings.printReceipt)
        return;
    receipt::Content content;
    content.kind = receipt::Kind::Redemption;
    content.redemption = receipt;
    receipt::print(settings, content);
}

void printTestReceipt(const ReceiptSettings &settings)
{
    // The test receipt ignores printReceipt, so it can be printed while receipts are switched off.
    receipt::Content content;
    content.kind = receipt::Kind::Test;
    receipt::print(settings, content);
}
