#include "ShopSettingsWindow.h"
#include "ui_ShopSettingsWindow.h"

#include "MainWindow.h"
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
    QFont memoFont(QStringLiteral("宋体"));
    memoFont.setPixelSize(13);
    ui->Memo1->setFont(memoFont);
    ui->Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ui->Memo1->document()->setDocumentMargin(0);

    connect(ui->BitBtn1, &QPushButton::clicked, this, &ShopSettingsWindow::BitBtn1Click);
    connect(ui->Button1, &QPushButton::clicked, this, &ShopSettingsWindow::Button1Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &ShopSettingsWindow::BitBtn3Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &ShopSettingsWindow::BitBtn2Click);
}

ShopSettingsWindow::~ShopSettingsWindow()
{
    delete ui;
}

void ShopSettingsWindow::prepare()
{
    ui->ComboBox1->clear();
    ui->ComboBox1->addItems(kPorts);
    using namespace settings;
    ui->Edit1->setText(readString(kShopName, QString()));
    ui->Edit2->setText(readString(kSoftwareName, QString()));
    ui->Edit3->setText(readString(kSoftwareVersion, QString()));
    ui->Edit4->setText(readString(kBackground, QString()));
    ui->Edit5->setText(readString(kSlogan, QString()));
    // A name not in the list is shown as it is.
    ui->ComboBox1->setEditText(readString(kPrinterPort, QStringLiteral("lpt1")));
    ui->Memo1->setPlainText(readString(kReceiptTail, QString()));
    ui->CheckBox1->setChecked(readBool(kPrintReceipt, false));
}

void ShopSettingsWindow::BitBtn1Click()
{
    const QString shopName = ui->Edit1->text();
    if (shopName.isEmpty()) {
        ui::message(QStringLiteral("信息不完整！"), QStringLiteral("提示"), ui::Icon::Error);
        return;
    }
    // What is saved must read back whole: nothing is written when a text is too long.
    if (!textsFit({{u"店铺名称", joinedLines(shopName)},
                   {u"软件名称", joinedLines(ui->Edit2->text())},
                   {u"软件版本", joinedLines(ui->Edit3->text())},
                   {u"背景图片", joinedLines(ui->Edit4->text())},
                   {u"滚动字幕", joinedLines(ui->Edit5->text())},
                   {u"小票尾", joinedLines(ui->Memo1->toPlainText())},
                   {u"打印端口", joinedLines(ui->ComboBox1->currentText())}}))
        return;
    try {
        using namespace settings;
        // In this order: a failed write leaves the keys before it written.
        writeString(kShopName, joinedLines(shopName));
        writeString(kSoftwareName, joinedLines(ui->Edit2->text()));
        writeString(kSoftwareVersion, joinedLines(ui->Edit3->text()));
        writeString(kBackground, joinedLines(ui->Edit4->text()));
        writeString(kSlogan, joinedLines(ui->Edit5->text()));
        writeString(kReceiptTail, joinedLines(ui->Memo1->toPlainText()));
        writeString(kPrinterPort, joinedLines(ui->ComboBox1->currentText()));
        writeBool(kPrintReceipt, ui->CheckBox1->isChecked());
        ui::message(QStringLiteral("保存成功！"), QStringLiteral("提示"), ui::Icon::Information);
        if (mainWindow) {
            mainWindow->shopNameLabel->hide();
            mainWindow->setShopName(joinedLines(shopName));
            mainWindow->shopNameLabel->show();
        }
    } catch (const std::exception &) {
        ui::message(QStringLiteral("保存失败！"), QStringLiteral("提示"), ui::Icon::Error);
    }
}

void ShopSettingsWindow::Button1Click()
{
    ui::FileDialogRequest request;
    request.title = QStringLiteral("打开");
    request.filter = kOpenDialog2Filter;
    request.fileName = OpenDialog2FileName;
    const ui::FileDialogResult chosen = ui::runFileDialog(request);
    if (chosen.accepted) {
        OpenDialog2FileName = chosen.fileName;
        ui->Edit4->setText(chosen.fileName);
    }
    // Cancelled as well: the box's path is written and loaded at once.
    ApplyBackgroundSetting();
}

void ShopSettingsWindow::ApplyBackgroundSetting()
{
    const QString path = joinedLines(ui->Edit4->text());
    if (!textsFit({{u"背景图片", path}}))
        return;
    try {
        settings::writeString(settings::kBackground, path);
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    // A picture that does not load leaves the main window without one.
    if (mainWindow)
        mainWindow->loadBackground(path);
}

void ShopSettingsWindow::BitBtn3Click()
{
    // The saved values, not the boxes; printed whatever "打印小票" says.
    PrintTestReceipt(readReceiptSettings());
}

void ShopSettingsWindow::BitBtn2Click()
{
    close();
}
