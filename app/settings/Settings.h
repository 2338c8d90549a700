#pragma once

#include <QAnyStringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

// The program's own section of the settings file myini.ini in the program
// folder. Every call reads or writes the file anew.
namespace settings {

inline constexpr QStringView kSection = u"程序参数";

inline constexpr QStringView kShopName = u"店铺名称";
inline constexpr QStringView kBackground = u"背景图片";
inline constexpr QStringView kSlogan = u"广告语";
inline constexpr QStringView kPrinterPort = u"打印端口";
inline constexpr QStringView kReceiptTail = u"小票尾";
inline constexpr QStringView kPrintReceipt = u"打印小票";
inline constexpr QStringView kRemind = u"提醒";
inline constexpr QStringView kSoftwareName = u"软件名称";
inline constexpr QStringView kSoftwareVersion = u"软件版本";
inline constexpr QStringView kDatabasePassword = u"数据库密码";

// The most GBK bytes of a value that a reader gets back.
inline constexpr int kMaxValueBytes = 2047;

// The settings file's path.
QString filePath();

QString readString(QAnyStringView key, const QString &def);
bool readBool(QAnyStringView key, bool def);
// Several keys, each with its default, from one read of the file.
QStringList readStrings(const QList<std::pair<QString, QString>> &keys);
// Throw Error when the file cannot be written.
void writeString(QAnyStringView key, const QString &value);
void writeBool(QAnyStringView key, bool value);

}
