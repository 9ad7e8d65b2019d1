#include "toolkit/qt/gadget_widgets.h"

#include "toolkit/qt/text_codec.h"

#include <QAccessible>
#include <QAccessibleWidget>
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
    event->ignore();
    onCloseRequest_();
}

ImageWidget::ImageWidget(std::function<void()> onClick) : onClick_(std::move(onClick))
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ImageWidget::ShowPicture(const QImage& picture)
{
    if (releaseElsewhere_) {
        const std::function<void()> release = releaseElsewhere_;
        release();
    }
    if (sliding_)
        StopSliding(placed_);
    setPixmap(QPixmap::fromImage(picture));
    resize(picture.size());
    UpdateOpaqueness();
    rowChanges_.clear();
    firstRow_.clear();
    lastRow_.clear();
    if (picture.isNull())
        return;
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    const auto rowAt = [&pixels](int row) {
        const auto* first = reinterpret_cast<const QRgb*>(pixels.constScanLine(row));
        return std::vector<QRgb>(first, first + pixels.width());
    };
    firstRow_ = rowAt(0);
    lastRow_ = rowAt(pixels.height() - 1);
    rowChanges_.resize(static_cast<std::size_t>(pixels.height() - 1));
    // Pixels compared as stored: two rows alike here are alike on screen, whatever their alpha.
    for (int row = 0; row + 1 < pixels.height(); ++row) {
        const auto* upper = reinterpret_cast<const QRgb*>(pixels.constScanLine(row));
        const auto* lower = reinterpret_cast<const QRgb*>(pixels.constScanLine(row + 1));
        Span& span = rowChanges_[static_cast<std::size_t>(row)];
        int left = 0;
        while (left < pixels.width() && upper[left] == lower[left])
            ++left;
        int right = pixels.width();
        while (right > left && upper[right - 1] == lower[right - 1])
            --right;
        span = {left, right};
    }
}

void ImageWidget::ShowElsewhere(std::function<QRect()> placement, std::function<void()> release)
{
    elsewhere_ = std::move(placement);
    releaseElsewhere_ = std::move(release);
}

void ImageWidget::Place(const QRect& placement)
{
    if (placement == Placement())
        return;
    if (!sliding_) {
        if (CanSlide(placement))
            StartSliding(placement);
        else
            setGeometry(placement);
        return;
    }
    if (!CanSlide(placement)) {
        StopSliding(placement);
        return;
    }
    const QRegion changed = StepChange(placement.y()).value_or(QRegion(placed_) + QRegion(placement));
    placed_ = placement;
    UpdateOpaqueness();
    repaint(changed.translated(-x(), -y()));
}

std::optional<QRegion> ImageWidget::StepChange(int toY) const
{
    constexpr int kBandGap = 2;
    const int fromY = placed_.y();
    if (!sliding_ || (toY != fromY - 1 && toY != fromY + 1))
        return std::nullopt;
    // Screen row top + k shows row k of the picture on one side of the step and row k + 1 on the
    // other; the rows at both ends change between the picture and what lies outside it.
    const int top = std::min(fromY, toY);
    const int height = placed_.height();
    const int width = placed_.width();
    const int parentHeight = parentWidget()->height();
    // Around the picture lies the parent's colour, or something unknown that the whole row differs
    // from.
    const std::optional<QColor> background = ParentBackground();
    const auto edgeSpan = [&](const std::vector<QRgb>& edge) -> Span {
        if (!background)
            return {0, width};
        const QRgb around = background->rgba();
        int left = 0;
        while (left < width && edge[static_cast<std::size_t>(left)] == around)
            ++left;
        int right = width;
        while (right > left && edge[static_cast<std::size_t>(right - 1)] == around)
            --right;
        return {left, right};
    };
    // The row above the picture that it moves into (or out of) and the row below it.
    const Span topEdge = edgeSpan(firstRow_);
    const Span bottomEdge = edgeSpan(lastRow_);
    const auto spanOf = [&](int row) -> Span {
        if (row == top)
            return topEdge;
        if (row == top + height)
            return bottomEdge;
        return rowChanges_[static_cast<std::size_t>(row - top - 1)];
    };
    std::vector<QRect> bands;
    const int first = std::max(top, 0);
    const int last = std::min(top + height, parentHeight - 1);
    for (int row = first; row <= last;) {
        Span span = spanOf(row);
        if (span.left == span.right) {
            ++row;
            continue;
        }
        int end = row + 1;
        for (; end <= last; ++end) {
            const Span next = spanOf(end);
            if (next.left == next.right)
                break;
            span = {std::min(span.left, next.left), std::max(span.right, next.right)};
        }
        // Each rectangle is a request of its own to the display server: bands a few rows apart go
        // together.
        const QRect band(placed_.x() + span.left, row, span.right - span.left, end - row);
        if (!bands.empty() && band.top() - bands.back().bottom() <= kBandGap + 1)
            bands.back() = bands.back().united(band);
        else
            bands.push_back(band);
        row = end;
    }
    QRegion region;
    region.setRects(bands.data(), static_cast<int>(bands.size()));
    return region;
}

bool ImageWidget::CanSlide(const QRect& placement) const
{
    const QWidget* parent = parentWidget();
    const QRect from = Placement();
    if (!parent || placement.x() != from.x() || placement.size() != from.size() || pixmap().size() != from.size() ||
        from.isEmpty())
        return false;
    // The column covers the parent from top to bottom: it must hide nothing else of the parent.
    const QRect column(placement.x(), 0, placement.width(), parent->height());
    if (sliding_ && geometry() != column)
        return false;
    for (const QObject* child : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (sibling && sibling != this && !sibling->isWindow() && !sibling->isHidden() &&
            sibling->geometry().intersects(column))
            return false;
    }
    return true;
}

void ImageWidget::StartSliding(const QRect& placement)
{
    sliding_ = true;
    placed_ = placement;
    setGeometry(placement.x(), 0, placement.width(), parentWidget()->height());
    UpdateOpaqueness();
    update();
}

void ImageWidget::StopSliding(const QRect& placement)
{
    sliding_ = false;
    setGeometry(placement);
    UpdateOpaqueness();
    update();
}

void ImageWidget::paintEvent(QPaintEvent* event)
{
    if (!sliding_) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect picture(0, placed_.y(), placed_.width(), placed_.height());
    if (const std::optional<QColor> background = ParentBackground()) {
        for (const QRect& around : event->region() - picture)
            painter.fillRect(around, *background);
    }
    painter.drawPixmap(picture.topLeft(), pixmap());
}

std::optional<QColor> ImageWidget::ParentBackground() const
{
    const QWidget* parent = parentWidget();
    const auto* container = parent ? dynamic_cast<const ContainerWidget*>(parent->parentWidget()) : nullptr;
    if (!container || container->Client() != parent)
        return std::nullopt;
    return container->Background();
}

void ImageWidget::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateOpaqueness();
}

// A picture without transparency that covers the whole widget paints every pixel of it: the widget
// is then opaque, so that a move scrolls what is on screen and repaints only the uncovered strips.
// A sliding picture paints the rest of its column in the colour of a coloured container around it,
// and otherwise leaves it to the parent.
void ImageWidget::UpdateOpaqueness()
{
    if (sliding_) {
        setAttribute(Qt::WA_OpaquePaintEvent, ParentBackground().has_value());
        return;
    }
    const QPixmap shown = pixmap();
    setAttribute(Qt::WA_OpaquePaintEvent, !shown.isNull() && !shown.hasAlphaChannel() && shown.size() == size());
}

void ImageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    const QRect picture = sliding_ ? Placement().translated(-pos()) : rect();
    if (event->button() == Qt::LeftButton && picture.contains(event->position().toPoint()))
        onClick_();
}

ReportListWidget::ReportListWidget(std::function<void()> onUserAction) : onUserAction_(std::move(onUserAction))
{
    setModel(&rows_);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (quiet_)
            return;
        selectionChangedSincePress_ = true;
        onUserAction_();
    });
    connect(this, &QTableView::clicked, this, [this] {
        if (!selectionChangedSincePress_)
            onUserAction_();
    });
}

void ReportListWidget::SelectRowQuietly(int row)
{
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
    client_->setGeometry(contentsRect());
    QFrame::resizeEvent(event);
}

ButtonWidget::ButtonWidget() { setFocusPolicy(Qt::StrongFocus); }

namespace {

// An image button shown as an option: a radio button with its checked state, pressed by a click.
class AccessibleOption : public QAccessibleWidget {
public:
    explicit AccessibleOption(ButtonWidget* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Button()->OptionChecked();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            Button()->click();
    }

private:
    ButtonWidget* Button() const { return static_cast<ButtonWidget*>(widget()); }
};

// Asked for every object of the process, those of libraries built without type information (the
// web engine's) too, on which a dynamic_cast crashes: only a push button's class (ButtonWidget
// adds no meta-object of its own) is looked at more closely.
QAccessibleInterface* MakeAccessibleOption(const QString& className, QObject* object)
{
    if (className != QLatin1String("QPushButton"))
        return nullptr;
    auto* button = dynamic_cast<ButtonWidget*>(object);
    return button && button->IsOption() ? new AccessibleOption(button) : nullptr;
}

}  // namespace

void ButtonWidget::ExposeAsOption(bool checked)
{
    if (!option_) {
        static const bool installed = [] {
            QAccessible::installFactory(MakeAccessibleOption);
            return true;
        }();
        (void)installed;
        option_ = checked;
        // An interface made for the button before it became an option is a push button's: the next
        // one asked for is made anew.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this);
            made && made->role() != QAccessible::RadioButton)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        return;
    }
    if (*option_ == checked)
        return;
    option_ = checked;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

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
// its face is the system's button colour, or its coloured face, edge to edge inside a thin edge, and
// it shows the frame only while it is pressed. Face and picture move by a pixel while the button is
// down.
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
    if (!picture_.isNull()) {
        const QPoint topLeft((width() - picture_.width()) / 2 + shift, (height() - picture_.height()) / 2 + shift);
        painter.drawImage(topLeft, picture_);
    }
    // A flat button keeps a thin edge at rest, so that it shows on a face of the panel's own colour,
    // and lights it up while the mouse is over it.
    if (!framed) {
        painter.setClipping(false);
        painter.setPen(underMouse() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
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

void SpinWidget::SetAccessibleNames(const QString& name)
{
    field_->setAccessibleName(name);
    up_->setAccessibleName(name + QStringLiteral(" +"));
    down_->setAccessibleName(name + QStringLiteral(" -"));
}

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
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        onUserAction_();
    return QWidget::eventFilter(watched, event);
}

}  // namespace platform
