// savewriter <program folder> <trial>: makes consumption saves through the
// consumption window in a loop until it is killed. Each save gets one item
// named "T<trial>" priced at the save's number (1, 2, ...) and a second item;
// the number is written to standard output as soon as the window reports the
// save as done. "ready" is written once the window is up.

#include "core/ProgramFolder.h"
#include "data/DataModule.h"
#include "login/Session.h"
#include "points/ConsumptionWindow.h"
#include "settings/Settings.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui_ConsumptionWindow.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Unbuffered, so nothing reported is lost in a buffer when the process dies.
void report(const QByteArray &line)
{
    const QByteArray out = line + '\n';
    for (qsizetype done = 0; done < out.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, out.constData() + done, size_t(out.size() - done));
        if (n <= 0)
            ::_exit(3);
        done += n;
    }
}

// The members saved for in turn; each has a referrer.
const char *const kCards[] = {"1001", "1002", "2001"};
constexpr int kMaxSaves = 999;

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::HotelApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: savewriter <program folder> <trial>\n");
        return 2;
    }
    programfolder::setOverride(QString::fromLocal8Bit(argv[1]));
    const QString trial = QString::fromLocal8Bit(argv[2]);

    int current = 0;
    ui::setMessageHandler([&](const ui::MessageRequest &r) {
        if (r.text == QStringLiteral("增加积分成功！"))
            report(QByteArray::number(current));
        else
            std::fprintf(stderr, "savewriter: message %s\n", r.text.toUtf8().constData());
        return ui::Answer::Ok;
    });

    DataModule dm;
    try {
        dm.connectDatabase(settings::readString(settings::kDatabasePassword, QString()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "savewriter: connect %s\n", e.what());
        return 1;
    }
    currentSession().operatorNumber = QStringLiteral("0001");

    ConsumptionWindow w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.ui->categoryCombo->setCurrentIndex(w.ui->categoryCombo->findText(QStringLiteral("餐饮")));
    report("ready");

    for (current = 1; current <= kMaxSaves; ++current) {
        w.ui->categoryCombo->setCurrentIndex(w.ui->categoryCombo->findText(QStringLiteral("餐饮")));
        w.ui->cardEdit->setText(QString::fromLatin1(kCards[current % 3]));
        QTest::keyClick(w.ui->cardEdit, Qt::Key_Return);
        if (!w.memberLoaded()) {
            std::fprintf(stderr, "savewriter: member %s not loaded\n", kCards[current % 3]);
            return 1;
        }
        w.setCell(1, 1, QStringLiteral("T") + trial);
        w.setCell(1, 2, QString::number(current));
        w.setCell(2, 1, QStringLiteral("酒"));
        w.setCell(2, 2, QStringLiteral("2"));
        // Leaving the grid sums the items into the amount and the points.
        w.ui->itemsTable->setFocus();
        w.ui->reasonCombo->setFocus();
        w.ui->reasonCombo->setEditText(QStringLiteral("生日宴"));
        w.ui->saveButton->click();
    }
    return 0;
}
