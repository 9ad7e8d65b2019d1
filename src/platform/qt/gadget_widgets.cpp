#include "platform/qt/gadget_widgets.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>

namespace platform {

WindowWidget::WindowWidget(std::function<void()> onCloseRequest)
    : onCloseRequest_(std::move(onCloseRequest))
{
}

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
    setPixmap(QPixmap::fromImage(picture));
    resize(picture.size());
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

ReportListWidget::ReportListWidget(std::function<void()> onUserAction) : onUserAction_(std::move(onUserAction))
{
    connect(this, &QTableWidget::itemSelectionChanged, this, [this] {
        selectionChangedSincePress_ = true;
        onUserAction_();
    });
    connect(this, &QTableWidget::clicked, this, [this] {
        if (!selectionChangedSincePress_)
            onUserAction_();
    });
}

void ReportListWidget::mousePressEvent(QMouseEvent* event)
{
    selectionChangedSincePress_ = false;
    QTableWidget::mousePressEvent(event);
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

ButtonWidget::ButtonWidget()
{
    setFocusPolicy(Qt::StrongFocus);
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

void SpinWidget::SetValue(int value)
{
    value_ = std::clamp(value, minimum_, maximum_);
}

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
