#include "DataGrid.h"

#include "core/Error.h"
#include "text/DelphiText.h"
#include "ui/ErrorReport.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

// ---------------------------------------------------------------- model

ListTableModel::ListTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void ListTableModel::setList(ListModel *list)
{
    beginResetModel();
    if (list_)
        disconnect(list_, nullptr, this, nullptr);
    list_ = list;
    if (list_) {
        connect(list_, &ListModel::aboutToReset, this, [this] { beginResetModel(); });
        connect(list_, &ListModel::reset, this, [this] {
            sortPending_ = false;
            sort_.clear();
            order_.clear();
            inverse_.clear();
            resolveColumns();
            endResetModel();
        });
        connect(list_, &ListModel::rowsAboutToBeAppended, this, [this](int first, int last) {
            beginInsertRows({}, first, last);
        });
        connect(list_, &ListModel::rowsAppended, this, [this] {
            // Rows come in only while no sort is applied.
            endInsertRows();
        });
        connect(list_, &ListModel::fetchFinished, this, [this] {
            if (sortPending_)
                applySort();
        });
        connect(list_, &ListModel::rowAboutToBeRemoved, this, [this](int row) {
            const int shown = gridRow(row);
            beginRemoveRows({}, shown, shown);
            removing_ = {row, shown};
        });
        connect(list_, &ListModel::rowRemoved, this, [this] {
            // The sort order keeps the other rows where they were.
            if (!order_.empty()) {
                const auto [row, shown] = removing_;
                order_.erase(order_.begin() + shown);
                for (int &r : order_)
                    if (r > row)
                        --r;
                inverse_.assign(order_.size(), 0);
                for (size_t i = 0; i < order_.size(); ++i)
                    inverse_[static_cast<size_t>(order_[i])] = static_cast<int>(i);
            }
            endRemoveRows();
        });
    }
    sort_.clear();
    order_.clear();
    inverse_.clear();
    resolveColumns();
    endResetModel();
}

void ListTableModel::setColumns(const QVector<GridColumn> &columns)
{
    beginResetModel();
    columns_ = columns;
    resolveColumns();
    endResetModel();
}

void ListTableModel::resolveColumns()
{
    effective_ = columns_;
    sourceColumns_.clear();
    const bool open = list_ && list_->isActive();
    if (effective_.isEmpty() && open) {
        for (int c = 0; c < list_->columnCount(); ++c) {
            GridColumn column;
            column.field = column.title = list_->columnName(c);
            effective_.append(column);
        }
    }
    for (const GridColumn &c : effective_)
        sourceColumns_.append(open ? list_->columnIndex(c.field) : -1);
}

int ListTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !list_ ? 0 : list_->fetchedRowCount();
}

int ListTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : effective_.size();
}

int ListTableModel::sourceRow(int row) const
{
    if (!list_ || row < 0 || row >= list_->fetchedRowCount())
        return -1;
    return order_.empty() ? row : order_[static_cast<size_t>(row)];
}

int ListTableModel::gridRow(int sourceRow) const
{
    if (!list_ || sourceRow < 0 || sourceRow >= list_->fetchedRowCount())
        return -1;
    return inverse_.empty() ? sourceRow : inverse_[static_cast<size_t>(sourceRow)];
}

int ListTableModel::sourceColumn(int column) const
{
    return column >= 0 && column < sourceColumns_.size() ? sourceColumns_[column] : -1;
}

QString ListTableModel::text(int row, int column) const
{
    const int r = sourceRow(row), c = sourceColumn(column);
    if (r < 0 || c < 0 || list_->isNull(r, c))
        return QString();
    switch (list_->columnType(c)) {
    case ColumnType::Time:
        return dtext::timeText(list_->time(r, c));
    case ColumnType::Boolean:
        return list_->boolean(r, c) ? QStringLiteral("是") : QStringLiteral("否");
    default:
        return list_->text(r, c);
    }
}

QVariant ListTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(effective_[index.column()].alignment);
    default:
        return {};
    }
}

QVariant ListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= effective_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(effective_[section].titleAlignment);
    if (role != Qt::DisplayRole)
        return {};
    QString title = effective_[section].title;
    for (int i = 0; i < sort_.size(); ++i) {
        if (sort_[i].first != section)
            continue;
        title += sort_[i].second == Qt::AscendingOrder ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
        if (sort_.size() > 1)
            title += QString::number(i + 1);
    }
    return title;
}

void ListTableModel::sortBy(int column, bool add)
{
    if (column < 0 || column >= effective_.size())
        return;
    auto it = std::find_if(sort_.begin(), sort_.end(), [column](const auto &s) { return s.first == column; });
    Qt::SortOrder order = Qt::AscendingOrder;
    if (it != sort_.end())
        order = it->second == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    if (add) {
        if (it != sort_.end())
            it->second = order;
        else
            sort_.append({column, order});
    } else {
        sort_ = {{column, order}};
    }
    applySort();
}

void ListTableModel::clearSort()
{
    emit layoutAboutToBeChanged();
    sort_.clear();
    order_.clear();
    inverse_.clear();
    emit layoutChanged();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

namespace {

// One sort key column: numbers for numbers, days, times and flags; for texts
// the rank of each row's value among the distinct values in the locale's
// collation order (equal collation keys, equal ranks).
struct SortKeys {
    bool text = false;
    std::vector<double> numbers;
    std::vector<uint32_t> ranks;
};

std::vector<uint32_t> collationRanks(const ListModel &list, int column)
{
    std::vector<QString> values;
    std::vector<uint32_t> ranks = list.distinctTexts(column, values);
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(false);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(values.size());
    for (const QString &v : values)
        keys.push_back(collator.sortKey(v));
    std::vector<uint32_t> byKey(values.size());
    std::iota(byKey.begin(), byKey.end(), 0u);
    std::sort(byKey.begin(), byKey.end(), [&](uint32_t a, uint32_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<uint32_t> rankOf(values.size());
    uint32_t rank = 0;
    for (size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && keys[byKey[i - 1]].compare(keys[byKey[i]]) != 0)
            ++rank;
        rankOf[byKey[i]] = rank;
    }
    for (uint32_t &r : ranks)
        r = rankOf[r];
    return ranks;
}

} // namespace

void ListTableModel::applySort()
{
    if (!list_)
        return;
    sortPending_ = list_->isFetching();
    if (sortPending_) {
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        return;
    }
    const int rows = list_->rowCount();
    std::vector<SortKeys> keys(static_cast<size_t>(sort_.size()));
    for (int k = 0; k < sort_.size(); ++k) {
        const int c = sourceColumn(sort_[k].first);
        SortKeys &key = keys[static_cast<size_t>(k)];
        if (c < 0) {
            key.numbers.assign(static_cast<size_t>(rows), 0.0);
            continue;
        }
        const ColumnType type = list_->columnType(c);
        key.text = type == ColumnType::Text;
        if (key.text) {
            key.ranks = collationRanks(*list_, c);
            continue;
        }
        key.numbers.reserve(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            double v = -std::numeric_limits<double>::infinity();
            if (!list_->isNull(r, c)) {
                switch (type) {
                case ColumnType::Double:
                    v = list_->number(r, c);
                    break;
                case ColumnType::Boolean:
                    v = list_->boolean(r, c) ? 1 : 0;
                    break;
                case ColumnType::Date:
                    v = static_cast<double>(list_->date(r, c).toJulianDay());
                    break;
                case ColumnType::Time:
                    v = list_->time(r, c).msecsSinceStartOfDay();
                    break;
                case ColumnType::Text:
                    break;
                }
            }
            key.numbers.push_back(v);
        }
    }

    emit layoutAboutToBeChanged();
    // One stable pass a key, the last key first: ties keep the order of the
    // keys before, and rows equal in every key their loaded order.
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> buffer;
    for (int k = static_cast<int>(sort_.size()) - 1; k >= 0; --k) {
        const SortKeys &key = keys[static_cast<size_t>(k)];
        const bool ascending = sort_[k].second == Qt::AscendingOrder;
        if (key.text) {
            // Counting sort on the ranks.
            const std::vector<uint32_t> &rank = key.ranks;
            const uint32_t top = rank.empty() ? 0 : *std::max_element(rank.begin(), rank.end());
            std::vector<int> start(static_cast<size_t>(top) + 2, 0);
            for (const uint32_t r : rank)
                ++start[(ascending ? r : top - r) + 1];
            std::partial_sum(start.begin(), start.end(), start.begin());
            buffer.resize(order.size());
            for (const int row : order)
                buffer[static_cast<size_t>(start[ascending ? rank[static_cast<size_t>(row)] : top - rank[static_cast<size_t>(row)]]++)] = row;
            order.swap(buffer);
        } else {
            const std::vector<double> &v = key.numbers;
            if (ascending)
                std::stable_sort(order.begin(), order.end(), [&v](int a, int b) { return v[size_t(a)] < v[size_t(b)]; });
            else
                std::stable_sort(order.begin(), order.end(), [&v](int a, int b) { return v[size_t(a)] > v[size_t(b)]; });
        }
    }
    // Persistent indexes (a view's current row) stay on the same record.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> records;
    records.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex &i : before)
        records.push_back(sourceRow(i.row()));
    order_ = std::move(order);
    inverse_.assign(static_cast<size_t>(rows), 0);
    for (int i = 0; i < rows; ++i)
        inverse_[static_cast<size_t>(order_[static_cast<size_t>(i)])] = i;
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i)
        after.append(index(gridRow(records[static_cast<size_t>(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QString ListTableModel::footerText(int column) const
{
    if (column < 0 || column >= effective_.size())
        return QString();
    const GridColumn &c = effective_[column];
    switch (c.footer) {
    case GridColumn::Footer::None:
        return QString();
    case GridColumn::Footer::Text:
        return c.footerText;
    case GridColumn::Footer::Count:
        return QString::number(list_ && list_->isActive() ? list_->totalRowCount() : 0);
    case GridColumn::Footer::Sum: {
        const int sc = sourceColumn(column);
        return dtext::floatToText(sc >= 0 ? list_->columnTotal(sc) : 0.0);
    }
    }
    return QString();
}

// ---------------------------------------------------------------- footer

class GridFooter : public QWidget {
public:
    explicit GridFooter(DataGrid *grid) : QWidget(grid), grid_(grid)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }
    void refresh()
    {
        texts_.clear();
        for (int c = 0; c < grid_->tableModel()->columnCount(); ++c)
            texts_.append(grid_->tableModel()->footerText(c));
        update();
    }
    QString text(int column) const { return column < texts_.size() ? texts_[column] : QString(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QHeaderView *header = grid_->horizontalHeader();
        const auto &columns = grid_->tableModel()->columns();
        for (int c = 0; c < texts_.size(); ++c) {
            const QRect cell(header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::ButtonText));
            const Qt::Alignment align = c < columns.size() ? columns[c].footerAlignment : Qt::AlignCenter;
            p.drawText(cell.adjusted(3, 0, -3, 0), int(align | Qt::AlignVCenter), texts_[c]);
        }
    }

private:
    DataGrid *grid_;
    QStringList texts_;
};

// ---------------------------------------------------------------- find

class GridFindDialog : public QDialog {
public:
    explicit GridFindDialog(DataGrid *grid) : QDialog(grid), grid_(grid)
    {
        setWindowTitle(QStringLiteral("查找"));
        auto *layout = new QGridLayout(this);
        text_ = new QLineEdit(this);
        column_ = new QComboBox(this);
        partial_ = new QCheckBox(QStringLiteral("部分匹配"), this);
        partial_->setChecked(true);
        auto *next = new QPushButton(QStringLiteral("查找下一个"), this);
        auto *close = new QPushButton(QStringLiteral("关闭"), this);
        layout->addWidget(new QLabel(QStringLiteral("查找内容："), this), 0, 0);
        layout->addWidget(text_, 0, 1);
        layout->addWidget(new QLabel(QStringLiteral("查找范围："), this), 1, 0);
        layout->addWidget(column_, 1, 1);
        layout->addWidget(partial_, 2, 1);
        layout->addWidget(next, 0, 2);
        layout->addWidget(close, 1, 2);
        next->setDefault(true);
        connect(close, &QPushButton::clicked, this, &QDialog::close);
        // Finding reads the rest of the rows, which may fail.
        connect(next, &QPushButton::clicked, this, [this] {
            ui::guarded([this] {
                if (!grid_->findNext(text_->text(), column_->currentIndex() - 1, partial_->isChecked()))
                    status_->setText(QStringLiteral("没有找到“%1”。").arg(text_->text()));
                else
                    status_->clear();
            });
        });
        status_ = new QLabel(this);
        layout->addWidget(status_, 3, 0, 1, 3);
    }
    void prepare()
    {
        const int keep = column_->currentIndex();
        column_->clear();
        column_->addItem(QStringLiteral("全部列"));
        for (const GridColumn &c : grid_->tableModel()->columns())
            column_->addItem(c.title);
        column_->setCurrentIndex(keep > 0 && keep < column_->count() ? keep : 0);
        status_->clear();
        text_->setFocus();
        text_->selectAll();
    }

private:
    DataGrid *grid_;
    QLineEdit *text_;
    QComboBox *column_;
    QCheckBox *partial_;
    QLabel *status_;
};

// ---------------------------------------------------------------- rows

class DataGrid::Rows : public ExportSource {
public:
    explicit Rows(const DataGrid *grid) : grid_(grid) {}
    int columnCount() const override { return grid_->model_->columnCount(); }
    QString title(int column) const override { return grid_->model_->columns().value(column).title; }
    int columnWidth(int column) const override { return grid_->QTableView::columnWidth(column); }
    Qt::Alignment alignment(int column) const override { return grid_->model_->columns().value(column).alignment; }
    // Export and print take every row.
    int rowCount() const override
    {
        if (ListModel *q = grid_->list())
            q->fetchAll();
        return grid_->model_->rowCount();
    }
    QString text(int row, int column) const override { return grid_->model_->text(row, column); }
    bool isNumber(int row, int column) const override
    {
        const ListModel *q = grid_->list();
        const int r = grid_->model_->sourceRow(row), c = grid_->model_->sourceColumn(column);
        return q && r >= 0 && c >= 0 && q->columnType(c) == ColumnType::Double && !q->isNull(r, c);
    }
    double number(int row, int column) const override
    {
        return grid_->list()->number(grid_->model_->sourceRow(row), grid_->model_->sourceColumn(column));
    }

private:
    const DataGrid *grid_;
};

// ---------------------------------------------------------------- grid

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), model_(new ListTableModel(this)), rows_(std::make_unique<Rows>(this))
{
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(ui::rowHeight(font()));
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    setToolTip(QStringLiteral("单击列头可实现排序"));

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const bool add = QApplication::keyboardModifiers() & Qt::ControlModifier;
        const int record = currentSourceRow();
        model_->sortBy(section, add);
        followListRow(record);
    });
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] {
        if (footer_)
            footer_->refresh();
        fitNumbersLater();
    });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (footer_)
            footer_->refresh();
        fitNumbersLater();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        if (footer_)
            footer_->refresh();
        if (list())
            followListRow(list()->currentRow());
        fitNumbers();
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (syncing_ || !list() || !current.isValid())
            return;
        syncing_ = true;
        list()->setCurrentRow(model_->sourceRow(current.row()));
        syncing_ = false;
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (footer_)
            footer_->update();
    });
}

DataGrid::~DataGrid() = default;

void DataGrid::setList(ListModel *list)
{
    if (this->list())
        disconnect(this->list(), nullptr, this, nullptr);
    model_->setList(list);
    if (list) {
        connect(list, &ListModel::currentRowChanged, this, [this](int row) {
            if (!syncing_)
                followListRow(row);
        });
        // The footers of a complete list are those of its rows.
        connect(list, &ListModel::fetchFinished, this, [this] {
            if (footer_)
                footer_->refresh();
        });
        // The rest of the rows could not be read: the list was closed.
        connect(list, &ListModel::fetchFailed, this, [this](const QString &message) {
            if (isVisible())
                ui::reportError(DbError(message));
        });
    }
}

void DataGrid::setColumns(const QVector<GridColumn> &columns)
{
    model_->setColumns(columns);
}

void DataGrid::applyColumnWidths()
{
    const auto &columns = model_->columns();
    for (int c = 0; c < columns.size(); ++c)
        setColumnWidth(c, columns[c].width);
}

void DataGrid::fitNumbersLater()
{
    if (fitPending_)
        return;
    fitPending_ = true;
    QTimer::singleShot(0, this, [this] {
        fitPending_ = false;
        fitNumbers();
    });
}

void DataGrid::fitNumbers()
{
    ensurePolished(); // the grids' own font
    const auto &columns = model_->columns();
    const ListModel *q = list();
    const QFontMetrics cells = fontMetrics();
    const int cellMargin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    // The footer's text keeps 3 pixels on each side.
    const int footerMargin = 2 * 3;
    // The rows on screen: a number further down widens its column when it is shown.
    const int first = qMax(0, rowAt(0));
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = qMin(model_->rowCount() - 1, first + 200);
    for (int c = 0; c < columns.size(); ++c) {
        int need = 0;
        if (footer_) {
            const QString text = footer_->text(c);
            if (!text.isEmpty())
                need = footer_->fontMetrics().horizontalAdvance(text) + footerMargin;
        }
        const int sc = model_->sourceColumn(c);
        if (q && q->isActive() && sc >= 0 && q->columnType(sc) == ColumnType::Double) {
            for (int r = first; r <= last; ++r)
                need = qMax(need, cells.horizontalAdvance(model_->text(r, c)) + cellMargin);
        }
        if (need > columnWidth(c))
            setColumnWidth(c, need);
    }
}

void DataGrid::setFooterVisible(bool visible)
{
    if (visible == isFooterVisible())
        return;
    if (visible) {
        footer_ = new GridFooter(this);
        footer_->refresh();
        footer_->show();
        fitNumbers();
    } else {
        delete footer_;
        footer_ = nullptr;
    }
    placeFooter();
}

void DataGrid::setShowsWholeRows(bool whole)
{
    wholeRows_ = whole;
    placeFooter();
}

void DataGrid::setFooterColor(const QColor &color)
{
    setFooterVisible(true);
    QPalette palette = footer_->palette();
    palette.setColor(QPalette::Button, color);
    footer_->setPalette(palette);
}

void DataGrid::updateGeometries()
{
    QTableView::updateGeometries();
    placeFooter();
}

void DataGrid::placeFooter()
{
    // The view keeps its header margins; the footer takes the bottom one.
    const int h = footer_ ? verticalHeader()->defaultSectionSize() + 2 : 0;
    int rest = 0;
    if (wholeRows_) {
        // The part of a row that would show below the last whole one stays empty.
        const int rows = contentsRect().height() - horizontalHeader()->height() - h
            - (horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0);
        rest = std::max(0, rows) % verticalHeader()->defaultSectionSize();
    }
    QMargins margins = viewportMargins();
    if (margins.bottom() != h + rest) {
        margins.setBottom(h + rest);
        setViewportMargins(margins);
    }
    if (footer_) {
        const QRect vp = viewport()->geometry();
        footer_->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), h);
    }
}

void DataGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeFooter();
    fitNumbersLater();
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (footer_ && dx)
        footer_->update();
    if (dy)
        fitNumbersLater();
}

int DataGrid::currentSourceRow() const
{
    return list() ? (list()->eof() ? -1 : list()->currentRow()) : -1;
}

void DataGrid::followListRow(int row)
{
    const int gridRow = model_->gridRow(row);
    syncing_ = true;
    if (gridRow < 0) {
        selectionModel()->clear();
    } else {
        const QModelIndex index = model_->index(gridRow, qMax(0, currentIndex().column()));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    syncing_ = false;
}

void DataGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // Rows follow the grid's own font, which comes with its polish.
    if (event->type() == QEvent::FontChange) {
        verticalHeader()->setDefaultSectionSize(ui::rowHeight(font()));
        placeFooter();
    }
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Find)) {
        showFindDialog();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::showFindDialog()
{
    if (!find_)
        find_ = new GridFindDialog(this);
    find_->prepare();
    find_->show();
    find_->raise();
}

bool DataGrid::findNext(const QString &text, int column, bool partial)
{
    if (list())
        list()->fetchAll();
    const int rows = model_->rowCount();
    const int columns = model_->columnCount();
    if (rows == 0 || text.isEmpty())
        return false;
    const int start = currentIndex().isValid() ? currentIndex().row() : -1;
    for (int step = 1; step <= rows; ++step) {
        const int row = (start + step) % rows;
        for (int c = column < 0 ? 0 : column; c < (column < 0 ? columns : column + 1); ++c) {
            const QString cell = model_->text(row, c);
            if (partial ? cell.contains(text, Qt::CaseInsensitive) : cell.compare(text, Qt::CaseInsensitive) == 0) {
                const QModelIndex index = model_->index(row, c);
                setCurrentIndex(index);
                scrollTo(index);
                return true;
            }
        }
    }
    return false;
}

const ExportSource &DataGrid::rows() const
{
    return *rows_;
}
