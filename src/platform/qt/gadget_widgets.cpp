/*
 * Turns Qt's events into the plain callbacks the program waits for, and stores and paints what its
 * gadgets show. A close request, a click, an edit or a new selection ends in the std::function
 * given to the widget's constructor. The report list keeps its cells in a model of its own, whose
 * views learn of appended rows in batches through AnnounceRows, so a row has to be announced
 * before a view is asked to act on it. Selection changes made by the program run under a quiet
 * flag and raise no callback.
 */
#include "platform/qt/gadget_widgets.h"

#include "platform/qt/text_codec.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>

namespace platform {

WindowWidget::WindowWidget(std::function<void()> onCloseRequest) : onCloseRequest_(std::move(onCloseRequest)) {}

void WindowWidget::closeEvent(QCloseEvent* event)
{
    // An ignored close event leaves the window open, so closing is a mere request here; what
    // follows is up to the callback.
    event->ignore();
    onCloseRequest_();
}

ImageWidget::ImageWidget(std::function<void()> onClick) : onClick_(std::move(onClick))
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ImageWidget::ShowPicture(const QImage& picture)
{
    setPixmap(QPixmap::fromImage(picture));
    resize(picture.size());
    // resize() sends no resize event when the size stays the same, for example when one 40 x 40
    // picture replaces another, so the attribute is worked out again here for the new picture's
    // transparency.
    UpdateOpaqueness();
}

void ImageWidget::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateOpaqueness();
}

// A picture without transparency that covers the whole widget paints every pixel of it: the widget
// is then opaque, so that a move scrolls what is on screen and repaints only the uncovered strips
// (the credits move by one pixel fifty times a second).
void ImageWidget::UpdateOpaqueness()
{
    const QPixmap shown = pixmap();
    setAttribute(Qt::WA_OpaquePaintEvent, !shown.isNull() && !shown.hasAlphaChannel() && shown.size() == size());
}

void ImageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        onClick_();
}

// Views see the announced rows only; rows_ may already be larger while appended rows wait for
// AnnounceRows.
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
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// Cells lie row after row in one vector, so a new column means rebuilding it. With two columns,
// rows (a, b) and (c, d) and index 1, the result is a, empty, b, c, empty, d. index must lie
// between 0 and the number of columns.
void ReportListModel::InsertColumn(int index, const QString& title)
{
    AnnounceRows();
    const std::size_t columns = titles_.size();
    beginInsertColumns({}, index, index);
    if (rows_ > 0) {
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

// An appended row is only stored, and one queued AnnounceRows reports the whole batch when the
// event loop runs: 1000 appends in a row give the views a single insertion. A row put anywhere
// else is reported at once, after the waiting ones, since its position must make sense to the
// views. position must lie between 0 and rows_.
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
    if (rows > rows_)
        cells_.reserve(static_cast<std::size_t>(rows) * titles_.size());
}

void ReportListModel::AnnounceRows()
{
    // Cleared even when there is nothing to report: a direct call may have done the work of the
    // queued one, and later appends must be able to queue another.
    announcing_ = false;
    if (announced_ == rows_)
        return;
    beginInsertRows({}, announced_, rows_ - 1);
    announced_ = rows_;
    endInsertRows();
}

void ReportListModel::SetCell(int row, int column, const std::string& text)
{
    cells_[static_cast<std::size_t>(row) * titles_.size() + static_cast<std::size_t>(column)] = text;
    // Views do not know a row that is not announced yet, and read its text once it is.
    if (row < announced_) {
        const QModelIndex changed = index(row, column);
        emit dataChanged(changed, changed, {Qt::DisplayRole});
    }
}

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
    // The swap gives the memory back, which clear() would keep. The titles stay.
    std::vector<std::string>().swap(cells_);
    rows_ = 0;
    announced_ = 0;
    endResetModel();
}

ReportListWidget::ReportListWidget(std::function<void()> onUserAction) : onUserAction_(std::move(onUserAction))
{
    // setModel makes a new selection model, so it has to come before the connection to
    // selectionModel().
    setModel(&rows_);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (quiet_)
            return;
        selectionChangedSincePress_ = true;
        onUserAction_();
    });
    // A click on a row that was already selected changes no selection and is reported here; a
    // click that changed it has been reported above, so one click gives one call.
    connect(this, &QTableView::clicked, this, [this] {
        if (!selectionChangedSincePress_)
            onUserAction_();
    });
}

void ReportListWidget::SelectRowQuietly(int row)
{
    // The row may have been appended just now, and the view cannot select a row it has not been
    // told of.
    rows_.AnnounceRows();
    quiet_ = true;
    if (row < 0)
        clearSelection();
    else
        selectRow(row);
    quiet_ = false;
}

void ReportListWidget::ClearQuietly()
{
    quiet_ = true;
    rows_.Clear();
    quiet_ = false;
}

void ReportListWidget::mousePressEvent(QMouseEvent* event)
{
    // Reset before the base class runs, because that is where a press changes the selection.
    selectionChangedSincePress_ = false;
    QTableView::mousePressEvent(event);
}

ContainerWidget::ContainerWidget() : client_(new QWidget(this))
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    QPalette framePalette = palette();
    framePalette.setColor(QPalette::WindowText, Qt::black);
    setPalette(framePalette);
}

void ContainerWidget::SetBackground(const QColor& colour)
{
    background_ = colour;
    update();
}

void ContainerWidget::paintEvent(QPaintEvent* event)
{
    if (background_) {
        QPainter painter(this);
        painter.fillRect(rect(), *background_);
    }
    QFrame::paintEvent(event);
}

void ContainerWidget::resizeEvent(QResizeEvent* event)
{
    // Children live inside the frame: a container of 100 x 50 has a client area of 98 x 48 at (1,
    // 1).
    client_->setGeometry(contentsRect());
    QFrame::resizeEvent(event);
}

ButtonWidget::ButtonWidget() { setFocusPolicy(Qt::StrongFocus); }

void ButtonWidget::SetPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void ButtonWidget::SetFace(const QPixmap& face)
{
    face_ = face;
    update();
}

// The platform's button is drawn first, frame, hover and pressed state included; a coloured face or
// a picture then covers what lies inside the frame's margin. A flat button has no frame at rest:
// its face is the system's button colour, or its coloured face, edge to edge, and it shows the
// frame only while it is pressed. Face and picture move by a pixel while the button is down.
void ButtonWidget::paintEvent(QPaintEvent*)
{
    constexpr int kFrameMargin = 2;
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (face_ || !picture_.isNull())
        option.text.clear();
    const bool framed = !isFlat() || isDown();
    if (isFlat())
        painter.fillRect(rect(), palette().button());
    if (face_ && !framed)
        painter.drawPixmap(0, 0, *face_);
    painter.drawControl(QStyle::CE_PushButton, option);

    const QRect inside = rect().adjusted(kFrameMargin, kFrameMargin, -kFrameMargin, -kFrameMargin);
    const int shift = isDown() ? 1 : 0;
    painter.setClipRect(inside);
    if (face_ && framed)
        painter.drawPixmap(shift, shift, *face_);
    if (picture_.isNull())
        return;
    // A picture 20 wide on a button 80 wide starts at 30, or at 31 while pressed; one larger than
    // the button starts at a negative offset and is cut by the clip.
    const QPoint topLeft((width() - picture_.width()) / 2 + shift, (height() - picture_.height()) / 2 + shift);
    painter.drawImage(topLeft, picture_);
}

SpinWidget::SpinWidget(int minimum, int maximum, std::function<void()> onUserAction)
    : minimum_(minimum),
      maximum_(maximum),
      value_(minimum),
      onUserAction_(std::move(onUserAction)),
      field_(new QLineEdit(this)),
      up_(new QToolButton(this)),
      down_(new QToolButton(this))
{
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->installEventFilter(this);
    // textEdited reports the user's typing, not text set by setText, so the program's own changes
    // raise no callback.
    QObject::connect(field_, &QLineEdit::textEdited, this, [this] { onUserAction_(); });
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* arrow : {up_, down_}) {
        arrow->setAutoRepeat(true);
        arrow->setFocusPolicy(Qt::NoFocus);
    }
    QObject::connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    QObject::connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Keeps value_ within the range and leaves the field's text alone. At the maximum, an up click
// does not change the value, yet Step still reports it. minimum_ must not exceed maximum_.
void SpinWidget::SetValue(int value) { value_ = std::clamp(value, minimum_, maximum_); }

void SpinWidget::Step(int delta)
{
    SetValue(value_ + delta);
    onUserAction_();
}

void SpinWidget::resizeEvent(QResizeEvent* event)
{
    // The arrows take the rightmost height / 2 pixels, the field the rest.
    const int arrowWidth = height() / 2;
    const int upHeight = height() / 2;
    field_->setGeometry(0, 0, width() - arrowWidth, height());
    up_->setGeometry(width() - arrowWidth, 0, arrowWidth, upHeight);
    down_->setGeometry(width() - arrowWidth, upHeight, arrowWidth, height() - upHeight);
    QWidget::resizeEvent(event);
}

bool SpinWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Focus entering or leaving the field is reported too; the event is then passed on, so the
    // field still handles it.
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        onUserAction_();
    return QWidget::eventFilter(watched, event);
}

}  // namespace platform
