#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The small text receipt of the receipt printer: 32 single-byte columns,
// GBK text, every line ended by CR LF.

// The receipt settings of myini.ini, read by the caller when its action starts.
struct ReceiptSettings {
    QString device;            // 打印端口
    QString shopName;          // 店铺名称
    QString tail;              // 小票尾
    bool printReceipt = false; // 打印小票
};

// The four settings with the receipt's defaults: empty texts, switch off.
ReceiptSettings readReceiptSettings();

// Body of a consumption receipt, the texts as the window shows them.
struct ConsumptionReceipt {
    QString cardNo;
    QString name;
    QStringList items; // one line each, in grid order
    QString amount;
    QString points; // points credited
};

// Body of a redemption receipt.
struct RedemptionReceipt {
    QString cardNo;
    QString name;
    QString points; // points redeemed
    QString gift;
    QString cash;
};

// These print after a committed save, and only when settings.printReceipt is
// on; the test receipt prints regardless of it. The member's current points
// are read from the database at printing time. Every failure ends the
// printout silently: nothing is thrown and nothing is shown.
void printReceipt(const ReceiptSettings &settings, const ConsumptionReceipt &receipt);
void printReceipt(const ReceiptSettings &settings, const RedemptionReceipt &receipt);
void printTestReceipt(const ReceiptSettings &settings);

namespace receipt {

enum class Kind { Consumption, Redemption, Test };

// Everything a receipt shows.
struct Content {
    Kind kind = Kind::Test;
    QString shopName;
    QString tail;
    ConsumptionReceipt consumption; // Kind::Consumption
    RedemptionReceipt redemption;   // Kind::Redemption
    // Unset when the points could not be read: the receipt then ends after
    // its heading, as the printout stops there.
    std::optional<QString> currentPoints;
    QDateTime printedAt;
    QString operatorNo;
};

// The bytes sent to the printer.
QByteArray receiptBytes(const Content &content);

// The tail broken into lines of at most 217 width units (7 per single-byte,
// 13 per double-byte character); blanks that end a line stay on it.
QList<QByteArray> wrapTail(const QByteArray &gbkTail);

// The file to open for a device name: lpt1 to lpt4 in any letter case are
// the parallel ports /dev/lp0 to /dev/lp3; any other name is a path.
QString devicePath(const QString &deviceName);

// Whether a device name is, or leads to, one of the program's own files (a
// receipt would never be written there).
bool namesProgramFile(const QString &deviceName);

// Opens the device of a receipt for writing, without blocking; -1 when it
// cannot or must not be used. A parallel port is used only when it exists as
// a character device. Any other name is opened without truncating it and
// without following a symbolic link at its end: a character device or FIFO
// as it is, a regular file for appending, made (0600) when missing but never
// below /dev. The settings file and the files of the database folder are
// never opened.
int openDevice(const QString &deviceName);

}
