#include "FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace ui {

namespace {

FileDialogHandler &handler()
{
    static FileDialogHandler h;
    return h;
}

// The 1-based number of the selected filter. With the details hidden the
// dialog names it by its description alone.
int filterNumber(const QStringList &filters, const QString &selected)
{
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const QString &f = filters.at(i);
        if (f == selected || f.left(f.lastIndexOf(QLatin1String(" ("))).trimmed() == selected.trimmed())
            return int(i) + 1;
    }
    return 1;
}

// The file list in the program's language: Qt's model writes sizes, kinds
// and dates in the system locale and some kinds untranslated.
class ChineseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale locale;
        switch (index.column()) {
        case 1:
            return files->isDir(source) ? QString() : locale.formattedDataSize(files->size(source));
        case 2:
            if (files->isDir(source))
                return QStringLiteral("文件夹");
            if (const QString suffix = files->fileInfo(source).suffix(); !suffix.isEmpty())
                return suffix + QStringLiteral(" 文件");
            return QStringLiteral("文件");
        case 3:
            return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

FileDialogResult showDialog(const FileDialogRequest &r)
{
    QFileDialog dialog(QApplication::activeWindow(), r.title, r.initialDir);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new ChineseFileColumns(&dialog));
    // The list shows the descriptions alone, as they were written.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (r.save && !r.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, r.save ? QStringLiteral("保存类型：") : QStringLiteral("文件类型："));
    dialog.setLabelText(QFileDialog::Accept, r.save ? QStringLiteral("保存") : QStringLiteral("打开"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));

    QString suffix = r.defaultExt;
    while (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);

    const QStringList filters = qtNameFilters(r.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = r.filterIndex >= 1 && r.filterIndex <= filters.size() ? r.filterIndex : 1;
        dialog.selectNameFilter(filters.at(index - 1));
    }
    if (!r.fileName.isEmpty())
        dialog.selectFile(r.fileName);

    FileDialogResult result{false, r.fileName, r.filterIndex};
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return result;
    result.accepted = true;
    result.fileName = dialog.selectedFiles().constFirst();
    result.filterIndex = filterNumber(filters, dialog.selectedNameFilter());
    return result;
}

}

QStringList qtNameFilters(const QString &delphiFilter)
{
    QStringList filters;
    const QStringList parts = delphiFilter.split(QLatin1Char('|'));
    // A description without masks at the end is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks;
        for (const QString &m : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString mask = m.trimmed();
            if (!mask.isEmpty())
                masks.append(mask == QLatin1String("*.*") ? QStringLiteral("*") : mask);
        }
        if (masks.isEmpty())
            masks.append(QStringLiteral("*"));
        filters.append(QStringLiteral("%1 (%2)").arg(parts.at(i), masks.join(QLatin1Char(' '))));
    }
    return filters;
}

FileDialogResult runFileDialog(const FileDialogRequest &request)
{
    if (handler())
        return handler()(request);
    return showDialog(request);
}

void setFileDialogHandler(FileDialogHandler h)
{
    handler() = std::move(h);
}

}
