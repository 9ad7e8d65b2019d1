/*
 * Keeps a table of strings in one flat vector, row after row, and tells Qt's views of its changes.
 * Two counts matter: rows_ is what is stored, announced_ what the views have been told. Appended
 * rows are stored at once but reported together by a queued AnnounceRows, which makes long fills
 * cheap. Inserting a column, or a row before the end, reports them first, so that the views'
 * numbers fit the change.
 */
#include "toolkit/qt/gadget_widgets.h"

#include "toolkit/qt/text_codec.h"

namespace platform {

// Not rows_: a view must not see a row before beginInsertRows has told of it.
int ReportListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : announced_; }

int ReportListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const std::string& bytes = Cell(index.row(), index.column());
    return bytes.empty() ? QVariant() : QVariant(ToDisplayText(bytes));
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return titles_[static_cast<std::size_t>(section)];
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return draggable_ ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled
                      : Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void ReportListModel::InsertColumn(int index, const QString& title)
{
    AnnounceRows();
    const std::size_t columns = titles_.size();
    beginInsertColumns({}, index, index);
    if (rows_ > 0) {
        // Each row grows by one empty cell. Inserting column 1 into 2 columns moves row 1's second
        // cell from 3 to 1 * 3 + 2 = 5 and leaves 4 empty.
        std::vector<std::string> widened(static_cast<std::size_t>(rows_) * (columns + 1));
        for (std::size_t row = 0; row < static_cast<std::size_t>(rows_); ++row) {
            for (std::size_t column = 0; column < columns; ++column) {
                const std::size_t to = column < static_cast<std::size_t>(index) ? column : column + 1;
                widened[row * (columns + 1) + to] = std::move(cells_[row * columns + column]);
            }
        }
        cells_ = std::move(widened);
    }
    titles_.insert(titles_.begin() + index, title);
    endInsertColumns();
}

void ReportListModel::SetTitle(int column, const QString& title)
{
    titles_[static_cast<std::size_t>(column)] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString ReportListModel::Title(int column) const { return titles_[static_cast<std::size_t>(column)]; }

// `position` must lie in 0 to rows_, as it is not checked.
void ReportListModel::InsertRow(int position, const std::string& firstCell)
{
    const std::size_t columns = titles_.size();
    const bool appended = position == rows_;
    if (!appended) {
        AnnounceRows();
        beginInsertRows({}, position, position);
    }
    const auto at = cells_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(position) * columns);
    cells_.insert(at, columns, std::string());
    if (columns > 0)
        cells_[static_cast<std::size_t>(position) * columns] = firstCell;
    ++rows_;
    if (!appended) {
        ++announced_;
        endInsertRows();
    } else if (!announcing_) {
        announcing_ = true;
        QMetaObject::invokeMethod(this, &ReportListModel::AnnounceRows, Qt::QueuedConnection);
    }
}

void ReportListModel::Reserve(int rows)
{
    // Counts in columns, so it has an effect only once there are some.
    if (rows > rows_)
        cells_.reserve(static_cast<std::size_t>(rows) * titles_.size());
}

void ReportListModel::AnnounceRows()
{
    announcing_ = false;
    // An empty range must not reach beginInsertRows. With 3 announced of 10, rows 3 to 9 are
    // reported.
    if (announced_ == rows_)
        return;
    beginInsertRows({}, announced_, rows_ - 1);
    announced_ = rows_;
    endInsertRows();
}

void ReportListModel::SetCell(int row, int column, const std::string& text)
{
    cells_[static_cast<std::size_t>(row) * titles_.size() + static_cast<std::size_t>(column)] = text;
    // index() gives no valid index for an unannounced row, and the views read its text when it is
    // announced.
    if (row < announced_) {
        const QModelIndex changed = index(row, column);
        emit dataChanged(changed, changed, {Qt::DisplayRole});
    }
}

// The reference holds only until the cells next change.
const std::string& ReportListModel::Cell(int row, int column) const
{
    static const std::string kNone;
    if (row < 0 || row >= rows_ || column < 0 || column >= columnCount())
        return kNone;
    return cells_[static_cast<std::size_t>(row) * titles_.size() + static_cast<std::size_t>(column)];
}

void ReportListModel::Clear()
{
    beginResetModel();
    // Gives the memory back, which clear() would not. Titles stay.
    std::vector<std::string>().swap(cells_);
    rows_ = 0;
    announced_ = 0;
    endResetModel();
}

}  // namespace platform
