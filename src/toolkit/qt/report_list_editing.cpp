// ReportListModel and ReportListWidget: the program's own moves and removals of rows, and the user's
// requests to edit a list (keys, the context menu, a row dragged to another place, files dropped
// from a file manager).
#include "toolkit/qt/gadget_widgets.h"

#include "toolkit/qt/text_codec.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>

namespace platform {
namespace {

// A drag of a row carries this format alone: the process, the list and the row. Nothing else can
// read it, so a drop of a row on a file manager does nothing there.
const QString kRowFormat = QStringLiteral("application/x-bildkranz-list-row");

// Near the top or bottom edge of the list a drag scrolls it.
constexpr int kScrollMargin = 16;

// QMenu reads a single ampersand as the mark of a shortcut letter, so each is doubled: "Cut &
// Paste" becomes "Cut && Paste" and shows one.
QString AsMenuText(const std::string& text) { return ToDisplayText(text).replace(u'&', QStringLiteral("&&")); }

}  // namespace

void ReportListModel::RemoveRow(int row)
{
    // Appended rows may still be unknown to the views. Announcing them first makes announced_
    // equal rows_, so the removal is told in numbers the views know and both counts can drop
    // together.
    AnnounceRows();
    if (row < 0 || row >= rows_)
        return;
    const std::size_t columns = titles_.size();
    beginRemoveRows({}, row, row);
    // The cells lie row after row: with 3 columns, row 2 is cells 6 to 8.
    const auto at = cells_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * columns);
    cells_.erase(at, at + static_cast<std::ptrdiff_t>(columns));
    --rows_;
    --announced_;
    endRemoveRows();
}

void ReportListModel::MoveRow(int from, int to)
{
    AnnounceRows();
    // `to` is the place the row has afterwards. A move onto itself must stop here, because
    // beginMoveRows refuses it and endMoveRows would then have no begin to match.
    if (from < 0 || from >= rows_ || to < 0 || to >= rows_ || from == to)
        return;
    const auto columns = static_cast<std::ptrdiff_t>(titles_.size());
    // Qt names the place before which the row goes, counted before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    // Only the cells from the upper to the lower of the two rows turn, by one row's width. With
    // rows A B C D, moving 0 to 2 gives B C A D, and moving 2 to 0 gives C A B D.
    const auto first = cells_.begin() + std::min(from, to) * columns;
    const auto last = cells_.begin() + (std::max(from, to) + 1) * columns;
    if (from < to)
        std::rotate(first, first + columns, last);
    else
        std::rotate(first, last - columns, last);
    endMoveRows();
}

// order[to] is the old number of the row that goes to place `to`: {2, 0, 1} turns A B C into C A
// B. A list that is not a permutation of all rows changes nothing.
void ReportListModel::Reorder(const std::vector<int>& order)
{
    AnnounceRows();
    if (static_cast<int>(order.size()) != rows_)
        return;
    std::vector<bool> seen(order.size());
    for (int row : order) {
        if (row < 0 || row >= rows_ || seen[static_cast<std::size_t>(row)])
            return;
        seen[static_cast<std::size_t>(row)] = true;
    }
    const std::size_t columns = titles_.size();
    // Sent before the persistent indexes are read, since views may create some in answer to it,
    // and those must be carried over too.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    // The inverse of order, for looking up where an old row went: {2, 0, 1} gives {1, 2, 0}, so
    // old row 0 is now row 1.
    std::vector<int> newRowOf(order.size());
    for (std::size_t to = 0; to < order.size(); ++to)
        newRowOf[static_cast<std::size_t>(order[to])] = static_cast<int>(to);
    std::vector<std::string> ordered(cells_.size());
    for (std::size_t to = 0; to < order.size(); ++to) {
        const std::size_t from = static_cast<std::size_t>(order[to]);
        // The strings are moved out, which is sound only because the check above let each row
        // occur once.
        std::move(cells_.begin() + static_cast<std::ptrdiff_t>(from * columns),
                  cells_.begin() + static_cast<std::ptrdiff_t>((from + 1) * columns),
                  ordered.begin() + static_cast<std::ptrdiff_t>(to * columns));
    }
    cells_ = std::move(ordered);
    QModelIndexList after;
    for (const QModelIndex& old : before)
        after.append(index(newRowOf[static_cast<std::size_t>(old.row())], old.column()));
    // Keeps selection and current row with their contents instead of with their old row numbers.
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void ReportListWidget::RemoveRowQuietly(int row)
{
    // The model's signals reach the view inside the call, so the flag must be up before it and
    // come down only after it.
    quiet_ = true;
    rows_.RemoveRow(row);
    quiet_ = false;
}

void ReportListWidget::MoveRowQuietly(int from, int to)
{
    quiet_ = true;
    rows_.MoveRow(from, to);
    quiet_ = false;
}

void ReportListWidget::ReorderQuietly(const std::vector<int>& order)
{
    quiet_ = true;
    rows_.Reorder(order);
    quiet_ = false;
}

void ReportListWidget::EnableEditing(std::function<std::vector<ListMenuEntry>()> menu)
{
    editable_ = true;
    menuEntries_ = std::move(menu);
    // Makes the model's flags() offer its rows for dragging; without that the view would not start
    // a drag.
    rows_.SetDraggable(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);  // the list draws its own line where a drop goes
}

// Hands out requests oldest first, and a default ListRequest when none waits.
ListRequest ReportListWidget::TakeRequest()
{
    if (requests_.empty())
        return {};
    ListRequest request = std::move(requests_.front());
    requests_.pop_front();
    return request;
}

void ReportListWidget::Request(ListRequest request)
{
    // Queued before the callback runs, so that the callback can already fetch it with TakeRequest.
    requests_.push_back(std::move(request));
    onUserAction_();
}

QMimeData* ReportListWidget::RowDragData(int row) const
{
    auto* carried = new QMimeData;
    // The list's address means something only within its own process, so the process id goes with
    // it. DraggedRow takes the three parts apart again at the spaces.
    const QString mark =
        QStringLiteral("%1 %2 %3").arg(QApplication::applicationPid()).arg(reinterpret_cast<quintptr>(this)).arg(row);
    carried->setData(kRowFormat, mark.toLatin1());
    return carried;
}

int ReportListWidget::DraggedRow(const QMimeData* carried) const
{
    if (!carried || !carried->hasFormat(kRowFormat))
        return -1;
    const QStringList parts = QString::fromLatin1(carried->data(kRowFormat)).split(u' ');
    if (parts.size() != 3 || parts[0].toLongLong() != QApplication::applicationPid() ||
        parts[1].toULongLong() != reinterpret_cast<quintptr>(this))
        return -1;
    // toInt gives 0 for text that is no number, which would pass for the first row without this
    // flag.
    bool number = false;
    const int row = parts[2].toInt(&number);
    // Checked against the rows of this moment, because the program can change the list while the
    // drag is under way.
    return number && row >= 0 && row < rows_.StoredRows() ? row : -1;
}

bool ReportListWidget::Accepts(const QMimeData* carried) const
{
    return editable_ && carried && (DraggedRow(carried) >= 0 || carried->hasUrls());
}

// menu_ keeps the last menu after it closes, until the next one replaces it, so being set does not
// mean being open.
QMenu* ReportListWidget::OpenMenu() const { return menu_ && menu_->isVisible() ? menu_ : nullptr; }

// Gap n lies before row n, and the gap after the last row equals the row count. The half of the
// row decides: for row 2 at y 40 with height 20, y 49 gives gap 2 and y 50 gives gap 3.
int ReportListWidget::GapAt(const QPoint& point) const
{
    const int count = rows_.rowCount();
    const int row = rowAt(point.y());
    if (row < 0)
        return point.y() < 0 ? 0 : count;
    return point.y() < rowViewportPosition(row) + rowHeight(row) / 2 ? row : row + 1;
}

// A gap of -1 takes the line away. Drag moves within the same gap cost no repaint.
void ReportListWidget::ShowGap(int gap)
{
    if (gap == shownGap_)
        return;
    shownGap_ = gap;
    viewport()->update();
}

void ReportListWidget::keyPressEvent(QKeyEvent* event)
{
    if (editable_) {
        // The current row counts only while it is selected, as a view can have a current cell with
        // nothing selected.
        const int row = currentIndex().isValid() && selectionModel()->isRowSelected(currentIndex().row())
                            ? currentIndex().row()
                            : -1;
        ListRequestKind kind = ListRequestKind::None;
        // Keys of the number pad carry this modifier, and the exact comparisons below would miss
        // them.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (event->matches(QKeySequence::Undo))
            kind = ListRequestKind::Undo;
        else if (event->key() == Qt::Key_Delete && modifiers == Qt::NoModifier)
            kind = ListRequestKind::Remove;
        else if (event->key() == Qt::Key_Up && modifiers == Qt::AltModifier)
            kind = ListRequestKind::MoveUp;
        else if (event->key() == Qt::Key_Down && modifiers == Qt::AltModifier)
            kind = ListRequestKind::MoveDown;
        if (kind != ListRequestKind::None) {
            event->accept();
            // Undo needs no row. The other keys without a row make no request but are still used
            // up, so that the table does not act on them itself.
            if (kind == ListRequestKind::Undo || row >= 0) {
                ListRequest request;
                request.kind = kind;
                request.row = row;
                Request(std::move(request));
            }
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void ReportListWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (!editable_ || !menuEntries_) {
        QTableView::contextMenuEvent(event);
        return;
    }
    // With the mouse it is the row under the pointer, and -1 over empty space; from the keyboard
    // it is the selected current row.
    int row = -1;
    if (event->reason() == QContextMenuEvent::Mouse) {
        row = indexAt(event->pos()).row();
    } else if (currentIndex().isValid() && selectionModel()->isRowSelected(currentIndex().row())) {
        row = currentIndex().row();
    }
    if (menu_)
        menu_->deleteLater();
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("list-menu"));
    for (const ListMenuEntry& entry : menuEntries_()) {
        QString text = AsMenuText(entry.text);
        if (!entry.keys.empty())
            text += u'\t' + ToDisplayText(entry.keys);
        QAction* action = menu_->addAction(text);
        action->setEnabled(entry.enabled && (!entry.needsRow || row >= 0));
        const int code = entry.code;
        // popup() returns at once, so the choice comes after this method has ended: code and row
        // are captured by value.
        connect(action, &QAction::triggered, this, [this, code, row] {
            ListRequest request;
            request.kind = ListRequestKind::MenuEntry;
            request.row = row;
            request.entry = code;
            Request(std::move(request));
        });
    }
    event->accept();
    menu_->popup(event->globalPos());
}

// The base version is not called, as it would take the dragged row out of the model after a move.
void ReportListWidget::startDrag(Qt::DropActions)
{
    if (!editable_)
        return;
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // The drag ends here, whatever the target says; the rows change only by the drop's request.
    auto* drag = new QDrag(this);
    drag->setMimeData(RowDragData(current.row()));
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    ShowGap(-1);
}

void ReportListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (!Accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    // accept() keeps the action set here, whereas acceptProposedAction() would put the source's
    // proposal back.
    event->setDropAction(DraggedRow(event->mimeData()) >= 0 ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
    ShowGap(GapAt(event->position().toPoint()));
}

void ReportListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (!Accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    QScrollBar* scroll = verticalScrollBar();
    // Scrolls one step per event, and the scroll bar itself stops at its ends. The gap is worked
    // out afterwards, from the row that is then under the pointer.
    if (point.y() < kScrollMargin)
        scroll->setValue(scroll->value() - 1);
    else if (point.y() > viewport()->height() - kScrollMargin)
        scroll->setValue(scroll->value() + 1);
    event->setDropAction(DraggedRow(event->mimeData()) >= 0 ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
    ShowGap(GapAt(point));
}

void ReportListWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    ShowGap(-1);
    event->accept();
}

void ReportListWidget::dropEvent(QDropEvent* event)
{
    ShowGap(-1);
    const QMimeData* carried = event->mimeData();
    if (!Accepts(carried)) {
        event->ignore();
        return;
    }
    ListRequest request;
    // Counted with the dragged row still in its place: row 1 dropped in gap 4 ends as row 3, which
    // is the number MoveRow takes.
    request.gap = GapAt(event->position().toPoint());
    const int dragged = DraggedRow(carried);
    if (dragged >= 0) {
        request.kind = ListRequestKind::MoveTo;
        request.row = dragged;
        event->setDropAction(Qt::MoveAction);
    } else {
        request.kind = ListRequestKind::Drop;
        for (const QUrl& url : carried->urls()) {
            // Whatever has no local path is only counted, so the receiver can tell that something
            // was left out.
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                request.paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
            else
                ++request.otherItems;
        }
        // A copy: the file manager keeps its files whatever it offered.
        event->setDropAction(Qt::CopyAction);
    }
    event->accept();
    // Last, because it runs the callback within this event, whose answer should be settled by
    // then.
    Request(std::move(request));
}

void ReportListWidget::paintEvent(QPaintEvent* event)
{
    // The table first, so that the line lies on top of it.
    QTableView::paintEvent(event);
    if (shownGap_ < 0)
        return;
    const int count = rows_.rowCount();
    int y = 0;
    // The gap after the last row has no row to ask, so the lower edge of the last one serves; in
    // an empty list the line is at the top.
    if (shownGap_ < count)
        y = rowViewportPosition(shownGap_);
    else if (count > 0)
        y = rowViewportPosition(count - 1) + rowHeight(count - 1);
    QPainter painter(viewport());
    // Two pixels around the border: y 40 paints 39 and 40, while y 0 is held inside the view and
    // paints 0 and 1.
    painter.fillRect(QRect(0, std::max(y - 1, 0), viewport()->width(), 2), palette().color(QPalette::Text));
}

}  // namespace platform
