// GadgetToolkit: each kind's text and state, its image, tooltip and look, tab titles, colouring.
#include "toolkit/gadget_toolkit.h"

#include "toolkit/qt/gadget_registry.h"
#include "toolkit/qt/native_image.h"
#include "toolkit/qt/text_codec.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QTabWidget>

namespace platform {
namespace {

// Gives an opaque colour and has no case for a "no colour" value, so SetButtonFace tests for -1
// before it calls this.
QColor ToQColor(ColourValue colour) { return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)); }

}  // namespace

// Keeps two copies besides the widget's own text: the caller's bytes, and the text those bytes are
// shown as. GetText needs both to tell whether the widget still shows what was set here, so they
// must change together.
void GadgetToolkit::SetText(GadgetId id, const std::string& text)
{
    Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return;
    const QString shown = ToDisplayText(text);
    gadget->textBytes = text;
    gadget->shownText = shown;
    QWidget* widget = gadget->widget;
    switch (gadget->kind) {
    case GadgetKind::TextField:
        static_cast<QLineEdit*>(widget)->setText(shown);
        break;
    case GadgetKind::MultiLineTextField:
        static_cast<QPlainTextEdit*>(widget)->setPlainText(shown);
        break;
    case GadgetKind::PushButton:
    case GadgetKind::ImageButton:
        // Qt reads "&" in a button's or group box's label as the mark of a shortcut key, so the
        // text is turned into a literal label first. GetText and SetButtonFace undo this for
        // buttons.
        static_cast<QPushButton*>(widget)->setText(AsLiteralLabel(shown));
        break;
    case GadgetKind::Spin:
        static_cast<SpinWidget*>(widget)->Field()->setText(shown);
        break;
    case GadgetKind::Frame:
        static_cast<QGroupBox*>(widget)->setTitle(AsLiteralLabel(shown));
        break;
    case GadgetKind::TextLine:
        static_cast<QLabel*>(widget)->setText(shown);
        break;
    case GadgetKind::DropDownList: {
        auto* list = static_cast<QComboBox*>(widget);
        // The text replaces that of the selected entry. With nothing selected the index is -1 and
        // no entry changes.
        if (list->currentIndex() >= 0)
            list->setItemText(list->currentIndex(), shown);
        break;
    }
    default:
        break;  // kinds without a text of their own keep it for GetText only
    }
}

std::string GadgetToolkit::GetText(GadgetId id) const
{
    const Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return {};
    QWidget* widget = gadget->widget;
    QString shown;
    switch (gadget->kind) {
    case GadgetKind::TextField:
        shown = static_cast<QLineEdit*>(widget)->text();
        break;
    case GadgetKind::MultiLineTextField:
        shown = static_cast<QPlainTextEdit*>(widget)->toPlainText();
        break;
    case GadgetKind::PushButton:
    case GadgetKind::ImageButton:
        shown = FromLiteralLabel(static_cast<QPushButton*>(widget)->text());
        break;
    case GadgetKind::Spin:
        shown = static_cast<SpinWidget*>(widget)->Field()->text();
        break;
    case GadgetKind::DropDownList:
        shown = static_cast<QComboBox*>(widget)->currentText();
        break;
    default:
        // These kinds offer the user no text to edit, so the stored bytes are the answer.
        return gadget->textBytes;
    }
    // Shown text cannot tell which bytes it came from: the byte E9 alone (Windows-1252) and the
    // pair C3 A9 (UTF-8) both show as "é". While the widget's text equals what SetText showed, the
    // original bytes are returned; only a text that differs is encoded afresh.
    return shown == gadget->shownText ? gadget->textBytes : FromDisplayText(shown);
}

void GadgetToolkit::SetState(GadgetId id, int state)
{
    Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return;
    switch (gadget->kind) {
    case GadgetKind::Spin:
        static_cast<SpinWidget*>(gadget->widget.data())->SetValue(state);
        break;
    case GadgetKind::DropDownList:
        static_cast<QComboBox*>(gadget->widget.data())->setCurrentIndex(state);
        break;
    case GadgetKind::ReportList: {
        auto* list = static_cast<ReportListWidget*>(gadget->widget.data());
        list->SelectRowQuietly(state);
        break;
    }
    case GadgetKind::TabPanel: {
        // setCurrentIndex emits its change signal before it returns, so the flag has to be set
        // around the call to mark the change as the program's own. The rollback restores the
        // former value when this block ends, which is why the case has its own braces.
        const QScopedValueRollback quiet(impl_->programChangesTab, true);
        static_cast<QTabWidget*>(gadget->widget.data())->setCurrentIndex(state);
        break;
    }
    case GadgetKind::ProgressBar:
        // Qt ignores a value outside the range of a bar whose maximum is above 0: the bar keeps
        // its old value and does not clamp the new one.
        static_cast<QProgressBar*>(gadget->widget.data())->setValue(state);
        break;
    default:
        break;
    }
}

// The result -1 has several meanings: no such gadget, a kind without a state, or nothing selected
// in a list.
int GadgetToolkit::GetState(GadgetId id) const
{
    const Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return -1;
    switch (gadget->kind) {
    case GadgetKind::Spin:
        return static_cast<SpinWidget*>(gadget->widget.data())->Value();
    case GadgetKind::DropDownList:
        return static_cast<QComboBox*>(gadget->widget.data())->currentIndex();
    case GadgetKind::ReportList: {
        const QModelIndexList rows =
            static_cast<ReportListWidget*>(gadget->widget.data())->selectionModel()->selectedRows();
        // selectedRows promises no order, so the smallest row is searched for. Rows 5, 2, 7 take
        // `first` through 5, 2, 2; an empty selection leaves -1.
        int first = -1;
        for (const QModelIndex& row : rows)
            first = first < 0 ? row.row() : std::min(first, row.row());
        return first;
    }
    case GadgetKind::TabPanel:
        return static_cast<QTabWidget*>(gadget->widget.data())->currentIndex();
    case GadgetKind::ProgressBar:
        return static_cast<QProgressBar*>(gadget->widget.data())->value();
    default:
        return -1;
    }
}

void GadgetToolkit::SetImage(GadgetId id, ImageHandle image)
{
    Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return;
    // A null handle becomes a null QImage. QImage shares its pixels until one side writes, so this
    // copy is cheap.
    const QImage picture = image ? image->image : QImage();
    if (gadget->kind == GadgetKind::Image) {
        static_cast<ImageWidget*>(gadget->widget.data())->ShowPicture(picture);
    } else if (gadget->kind == GadgetKind::ImageButton) {
        static_cast<ButtonWidget*>(gadget->widget.data())->SetPicture(picture);
    }
}

void GadgetToolkit::SetTooltip(GadgetId id, const std::string& text)
{
    if (Gadget* gadget = impl_->Find(id))
        gadget->widget->setToolTip(ToDisplayText(text));
}

void GadgetToolkit::SetEnabled(GadgetId id, bool enabled)
{
    if (Gadget* gadget = impl_->Find(id))
        gadget->widget->setEnabled(enabled);
}

void GadgetToolkit::SetAccessibleName(GadgetId id, const std::string& name)
{
    Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return;
    const QString text = ToDisplayText(name);
    gadget->widget->setAccessibleName(text);
    // Qt does not pass an accessible name on to child widgets, so a spin's inner parts are named
    // separately.
    if (auto* spin = dynamic_cast<SpinWidget*>(gadget->widget.data()))
        spin->SetAccessibleNames(text);
}

void GadgetToolkit::SetTabOrder(const std::vector<GadgetId>& order)
{
    // Links neighbours in pairs, front to back: A, B, C gives A-B, then B-C. An unknown id drops
    // both pairs it belongs to. Starting at 1 makes an empty or one-element order do nothing.
    for (std::size_t i = 1; i < order.size(); ++i) {
        const Gadget* before = impl_->Find(order[i - 1]);
        const Gadget* after = impl_->Find(order[i]);
        if (before && after)
            QWidget::setTabOrder(before->widget, after->widget);
    }
}

void GadgetToolkit::SetLabelOf(GadgetId id, GadgetId labelId)
{
    const Gadget* gadget = impl_->Find(id);
    if (auto* label = impl_->As<QLabel>(labelId); label && gadget)
        label->setBuddy(gadget->widget);
}

void GadgetToolkit::ExposeAsOption(GadgetId id, bool checked)
{
    if (auto* button = impl_->As<ButtonWidget>(id))
        button->ExposeAsOption(checked);
}

void GadgetToolkit::SetFlatLook(GadgetId id)
{
    Gadget* gadget = impl_->Find(id);
    if (!gadget)
        return;
    if (auto* button = qobject_cast<QPushButton*>(gadget->widget.data())) {
        button->setFlat(true);
        return;
    }
    // Reaches the widgets built on QFrame, such as labels and text areas; a widget that is neither
    // a push button nor a QFrame keeps its look.
    if (auto* frame = qobject_cast<QFrame*>(gadget->widget.data())) {
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
    }
}

void GadgetToolkit::SetSecretEcho(GadgetId id)
{
    // Only the display changes: text() still returns the characters typed, so GetText works as
    // before.
    if (auto* field = impl_->As<QLineEdit>(id))
        field->setEchoMode(QLineEdit::Password);
}

void GadgetToolkit::SetTabTitle(GadgetId panel, int index, const std::string& title)
{
    if (auto* tabs = impl_->As<QTabWidget>(panel))
        tabs->setTabText(index, AsLiteralLabel(ToDisplayText(title)));
}

// Unlike GetText, this has no stored bytes to fall back on, so the title is always encoded afresh
// from the tab's text.
std::string GadgetToolkit::TabTitle(GadgetId panel, int index) const
{
    auto* tabs = impl_->As<QTabWidget>(panel);
    return tabs ? FromDisplayText(FromLiteralLabel(tabs->tabText(index))) : std::string();
}

int GadgetToolkit::CurrentTab(GadgetId panel) const
{
    auto* tabs = impl_->As<QTabWidget>(panel);
    return tabs ? tabs->currentIndex() : -1;
}

void GadgetToolkit::PaintBackground(GadgetId id, ColourValue back)
{
    if (auto* container = impl_->As<ContainerWidget>(id)) {
        container->SetBackground(ToQColor(back));
        return;
    }
    if (Gadget* gadget = impl_->Find(id)) {
        // Starts from the widget's present palette so that its other colours stay. The Window
        // colour shows only because automatic filling is switched on below.
        QPalette palette = gadget->widget->palette();
        palette.setColor(QPalette::Window, ToQColor(back));
        gadget->widget->setPalette(palette);
        gadget->widget->setAutoFillBackground(true);
    }
}

// Renders the face from the button's size, font and text at the time of the call; SetText does not
// render it again.
void GadgetToolkit::SetButtonFace(GadgetId id, ColourValue front, ColourValue back)
{
    auto* button = impl_->As<ButtonWidget>(id);
    if (!button)
        return;
    QPixmap face(button->size());
    face.fill(ToQColor(back));
    QPainter painter(&face);
    painter.setFont(button->font());
    // For `front`, -1 selects the palette's own button text colour; `back` has no such default.
    painter.setPen(front == -1 ? button->palette().color(QPalette::ButtonText) : ToQColor(front));
    painter.drawText(face.rect(), Qt::AlignCenter, FromLiteralLabel(button->text()));
    // Ends painting before the pixmap is handed on, so that no painter is still active on it when
    // it is copied.
    painter.end();
    button->SetFace(face);
}

}  // namespace platform
