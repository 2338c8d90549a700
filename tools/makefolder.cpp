// makefolder <folder> <settings template>: completes a program folder with the
// files the programs expect beside them. Existing files are left as they are.

#include "data/DatabaseFile.h"
#include "core/Error.h"
#include "xls/Biff8Writer.h"
#include "members/ImportMembersDialog.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {

const QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
const QFile::Permissions kPrivateFolder = kPrivateFile | QFile::ExeOwner | QFile::ExeUser;

void makePrivate(const QString &path, QFile::Permissions permissions)
{
    if (!QFile::setPermissions(path, permissions))
        throw Error(QStringLiteral("cannot set the permissions of %1").arg(path));
}

void writeSettings(const QString &target, const QString &templatePath)
{
    QFile in(templatePath);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1").arg(templatePath));
    QString text = QString::fromUtf8(in.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile) || out.write(gbk::toGbk(text)) < 0
        || !out.flush())
        throw Error(QStringLiteral("cannot write %1").arg(target));
}

// A quiet gradient with a soft pattern, drawn rather than shipped.
void drawBackground(const QString &target)
{
    QImage image(1024, 768, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, image.height());
    g.setColorAt(0.0, QColor(0x1d, 0x4e, 0x89));
    g.setColorAt(0.6, QColor(0x6a, 0x9f, 0xd4));
    g.setColorAt(1.0, QColor(0xe8, 0xd9, 0xb0));
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 9; ++i) {
        p.setBrush(QColor(255, 255, 255, 18 + i * 3));
        const int r = 60 + i * 40;
        p.drawEllipse(QPoint(820 - i * 70, 600 - i * 35), r, r);
    }
    p.end();
    if (!image.save(target, "BMP"))
        throw Error(QStringLiteral("cannot write %1").arg(target));
}

// The workbook the import's help text names: a sheet "sheet1" whose first
// row holds the columns the import takes.
void writeMemberTemplate(const QString &target)
{
    Biff8Writer book(QStringLiteral("sheet1"));
    const QStringList &columns = ImportMembersDialog::columns();
    for (int c = 0; c < columns.size(); ++c) {
        book.setCell(0, c, columns.at(c));
        const QString &name = columns.at(c);
        book.setColumnWidth(c, name == QStringLiteral("身份证号") ? 150 : name == QStringLiteral("地址") ? 200 : 90);
    }
    book.save(target);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: makefolder <folder> <settings template>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString templatePath = QString::fromLocal8Bit(argv[2]);
    try {
        // The settings hold the database password and the database every
        // member's data: both are the owner's alone, also in a folder made earlier.
        const QString databases = folder + QStringLiteral("/database");
        QDir().mkpath(databases);
        makePrivate(databases, kPrivateFolder);
        QDir().mkpath(folder + QStringLiteral("/image"));

        const QString ini = folder + QStringLiteral("/myini.ini");
        if (!QFileInfo::exists(ini))
            writeSettings(ini, templatePath);
        makePrivate(ini, kPrivateFile);

        const QString database = databases + QStringLiteral("/database.mdb");
        const QString password = IniFile(ini).readString(settings::kSection.toString(), settings::kDatabasePassword.toString(), QString());
        if (!QFileInfo::exists(database)) {
            createMemberDatabase(database, password);
        } else {
            // One made by an earlier build is brought up to date as the program's open does.
            Connection c;
            keepSchemaCurrent(c);
            c.open({database, password});
        }
        makePrivate(database, kPrivateFile);

        const QString background = folder + QStringLiteral("/image/001.bmp");
        if (!QFileInfo::exists(background))
            drawBackground(background);

        const QString memberTemplate = folder + QStringLiteral("/会员档案.xls");
        if (!QFileInfo::exists(memberTemplate))
            writeMemberTemplate(memberTemplate);
    } catch (const Error &e) {
        std::fprintf(stderr, "makefolder: %s\n", e.what());
        return 1;
    }
    return 0;
}
