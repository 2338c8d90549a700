#include "ShopSettingsWindow.h"
#include "ui_ShopSettingsWindow.h"

#include "ChildWindows.h"
#include "receipt/PrintReceipt.h"
#include "settings/Settings.h"
#include "text/Gbk.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialogs.h"
#include "ui/MessageBox.h"

namespace {

const QStringList kPorts = {QStringLiteral("lpt1"), QStringLiteral("lpt2"), QStringLiteral("lpt3"), QStringLiteral("lpt4")};

// A setting is one line: the tail's lines run together, and so do the lines
// of a text pasted into another box, which would otherwise become lines of
// their own in the file.
QString joinedLines(QString text)
{
    for (const QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        text.remove(c);
    return text;
}

// The first of the boxes whose text is longer than a setting keeps, refused
// with a message; true when every text fits.
bool textsFit(std::initializer_list<std::pair<const char16_t *, QString>> boxes)
{
    for (const auto &[label, text] : boxes) {
        if (gbk::toGbk(text).size() <= settings::kMaxValueBytes)
            continue;
        ui::message(QStringLiteral("“%1”的内容太长，最多只能保存%2个字节（约%3个汉字），请删减后再保存。")
                        .arg(QString::fromUtf16(label))
                        .arg(settings::kMaxValueBytes)
                        .arg(settings::kMaxValueBytes / 2),
                    QStringLiteral("提示"), ui::Icon::Error);
        return false;
    }
    return true;
}

} // namespace

ShopSettingsWindow::ShopSettingsWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::ShopSettingsWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(330, 0));
    // The receipt wraps its tail as this box does: 225 pixels of 宋体 13.
    QFont tailFont(QStringLiteral("宋体"));
    tailFont.setPixelSize(13);
    ui->receiptTailEdit->setFont(tailFont);
    ui->receiptTailEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ui->receiptTailEdit->document()->setDocumentMargin(0);

    connect(ui->saveButton, &QPushButton::clicked, this, &ShopSettingsWindow::saveSettings);
    connect(ui->chooseBackgroundButton, &QPushButton::clicked, this, &ShopSettingsWindow::chooseBackground);
    connect(ui->printTestButton, &QPushButton::clicked, this, &ShopSettingsWindow::printTest);
    connect(ui->exitButton, &QPushButton::clicked, this, &ShopSettingsWindow::close);
}

ShopSettingsWindow::~ShopSettingsWindow()
{
    delete ui;
}

void ShopSettingsWindow::prepare()
{
    ui->printerPortCombo->clear();
    ui->printerPortCombo->addItems(kPorts);
    using namespace settings;
    ui->shopNameEdit->setText(readString(kShopName, QString()));
    ui->softwareNameEdit->setText(readString(kSoftwareName, QString()));
    ui->softwareVersionEdit->setText(readString(kSoftwareVersion, QString()));
    ui->backgroundEdit->setText(readString(kBackground, QString()));
    ui->sloganEdit->setText(readString(kSlogan, QString()));
    // A name not in the list is shown as it is.
    ui->printerPortCombo->setEditText(readString(kPrinterPort, QStringLiteral("lpt1")));
    ui->receiptTailEdit->setPlainText(readString(kReceiptTail, QString()));
    ui->printReceiptCheckBox->setChecked(readBool(kPrintReceipt, false));
}

void ShopSettingsWindow::saveSettings()
{
    const QString shopName = ui->shopNameEdit->text();
    if (shopName.isEmpty()) {
        ui::message(QStringLiteral("信息不完整！"), QStringLiteral("提示"), ui::Icon::Error);
        return;
    }
    // What is saved must read back whole: nothing is written when a text is too long.
    if (!textsFit({{u"店铺名称", joinedLines(shopName)},
                   {u"软件名称", joinedLines(ui->softwareNameEdit->text())},
                   {u"软件版本", joinedLines(ui->softwareVersionEdit->text())},
                   {u"背景图片", joinedLines(ui->backgroundEdit->text())},
                   {u"滚动字幕", joinedLines(ui->sloganEdit->text())},
                   {u"小票尾", joinedLines(ui->receiptTailEdit->toPlainText())},
                   {u"打印端口", joinedLines(ui->printerPortCombo->currentText())}}))
        return;
    const QString port = joinedLines(ui->printerPortCombo->currentText());
    if (receipt::namesProgramFile(port)) {
        ui::message(QStringLiteral("打印端口“%1”是本程序自己的文件，不能作为打印端口，请重新填写。").arg(port),
                    QStringLiteral("提示"), ui::Icon::Error);
        return;
    }
    try {
        using namespace settings;
        // In this order: a failed write leaves the keys before it written.
        writeString(kShopName, joinedLines(shopName));
        writeString(kSoftwareName, joinedLines(ui->softwareNameEdit->text()));
        writeString(kSoftwareVersion, joinedLines(ui->softwareVersionEdit->text()));
        writeString(kBackground, joinedLines(ui->backgroundEdit->text()));
        writeString(kSlogan, joinedLines(ui->sloganEdit->text()));
        writeString(kReceiptTail, joinedLines(ui->receiptTailEdit->toPlainText()));
        writeString(kPrinterPort, joinedLines(ui->printerPortCombo->currentText()));
        writeBool(kPrintReceipt, ui->printReceiptCheckBox->isChecked());
        ui::message(QStringLiteral("保存成功！"), QStringLiteral("提示"), ui::Icon::Information);
        showShopName(joinedLines(shopName));
    } catch (const std::exception &) {
        ui::message(QStringLiteral("保存失败！"), QStringLiteral("提示"), ui::Icon::Error);
    }
}

void ShopSettingsWindow::chooseBackground()
{
    ui::FileDialogRequest request;
    request.title = QStringLiteral("打开");
    request.filter = kBackgroundFilter;
    request.fileName = backgroundDialogFileName;
    const ui::FileDialogResult chosen = ui::runFileDialog(request);
    if (chosen.accepted) {
        backgroundDialogFileName = chosen.fileName;
        ui->backgroundEdit->setText(chosen.fileName);
    }
    // Cancelled as well: the box's path is written and loaded at once.
    applyBackground();
}

void ShopSettingsWindow::applyBackground()
{
    const QString path = joinedLines(ui->backgroundEdit->text());
    if (!textsFit({{u"背景图片", path}}))
        return;
    if (!ui::guarded([&] { settings::writeString(settings::kBackground, path); }))
        return;
    // A picture that does not load leaves the main window without one.
    showBackground(path);
}

void ShopSettingsWindow::printTest()
{
    // The saved values, not the boxes; printed whatever "打印小票" says.
    printTestReceipt(readReceiptSettings());
}
