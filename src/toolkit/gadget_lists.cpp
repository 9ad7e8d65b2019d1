// GadgetToolkit: report lists (rows of byte-exact cells) and drop-down lists.
#include "toolkit/gadget_toolkit.h"

#include "toolkit/qt/gadget_registry.h"
#include "toolkit/qt/text_codec.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QProxyStyle>

#include <algorithm>

namespace platform {
namespace {

// The application's style, except that a drop-down list opens as a list below its box (above it
// when there is no room below) rather than as a menu laid over the box at the chosen entry. Owned by
// the box it styles.
class DropDownBelowStyle : public QProxyStyle {
public:
    // The base style is made from the application style's name, because a QProxyStyle takes
    // ownership of a style object handed to it and would delete the application's own along with
    // the box. The parent is set because QWidget::setStyle does not take ownership.
    explicit DropDownBelowStyle(QObject* owner) : QProxyStyle(QApplication::style()->name()) { setParent(owner); }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

void GadgetToolkit::CreateReportList(GadgetId id, GadgetRect rect, const std::string& firstColumnTitle,
                                     int firstColumnWidth)
{
    // The list must be placed under its id before AddColumn runs below, since AddColumn finds it
    // again through that id.
    auto* list =
        impl_->Place(id, GadgetKind::ReportList, new ReportListWidget([this, id] { impl_->PushGadget(id); }), rect);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setStretchLastSection(false);
    // Rows are as high as one line of the list's font plus 4 pixels: a font height of 16 gives
    // rows of 20.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    list->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The selection shows only while the list has the focus.
    QPalette palette = list->palette();
    // The inactive highlight borrows the ordinary background and text colours, so a selected row
    // looks like its neighbours while the selection itself stays in place.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::Text));
    list->setPalette(palette);
    AddColumn(id, 0, firstColumnTitle, firstColumnWidth);
}

void GadgetToolkit::CreateDropDownList(GadgetId id, GadgetRect rect)
{
    auto* list = new QComboBox;
    list->setEditable(false);
    list->setStyle(new DropDownBelowStyle(list));
    // The given height is the opened list's; the closed box keeps the system's height.
    rect.height = list->sizeHint().height();
    // Placing comes after the height is replaced, so the caller's height never reaches the closed
    // box.
    impl_->Place(id, GadgetKind::DropDownList, list, rect);
    // Qt emits activated only for a choice by the user, even when the same entry is chosen again;
    // a change of entry made by the program queues no event.
    QObject::connect(list, &QComboBox::activated, list, [this, id] { impl_->PushGadget(id); });
}

void GadgetToolkit::AddColumn(GadgetId id, int index, const std::string& title, int width)
{
    auto* list = impl_->As<ReportListWidget>(id);
    if (!list)
        return;
    // An index outside the range goes to the nearer end: with 3 columns, 9 becomes 3 and appends,
    // while -1 becomes 0 and inserts in front.
    index = std::clamp(index, 0, list->Rows().columnCount());
    list->Rows().InsertColumn(index, ToDisplayText(title));
    // The width can be set only once the column exists, hence after the insertion.
    list->setColumnWidth(index, width);
}

void GadgetToolkit::SetColumnTitle(GadgetId id, int column, const std::string& title)
{
    // A column that does not exist is ignored here, whereas AddColumn clamps its index.
    auto* list = impl_->As<ReportListWidget>(id);
    if (list && column >= 0 && column < list->Rows().columnCount())
        list->Rows().SetTitle(column, ToDisplayText(title));
}

std::string GadgetToolkit::ColumnTitle(GadgetId id, int column) const
{
    auto* list = impl_->As<ReportListWidget>(id);
    if (!list || column < 0 || column >= list->Rows().columnCount())
        return {};
    // Titles are kept as display text and converted back here, unlike cells, whose bytes are
    // passed on without conversion.
    return FromDisplayText(list->Rows().Title(column));
}

int GadgetToolkit::ColumnWidth(GadgetId id, int column) const
{
    auto* list = impl_->As<ReportListWidget>(id);
    // This is the current width, including any change the user made by dragging the header; Qt
    // gives 0 for a column that does not exist.
    return list ? list->columnWidth(column) : 0;
}

int GadgetToolkit::ColumnCount(GadgetId id) const
{
    auto* list = impl_->As<ReportListWidget>(id);
    return list ? list->Rows().columnCount() : 0;
}

void GadgetToolkit::AddRow(GadgetId id, int position, const std::string& firstCellText)
{
    auto* list = impl_->As<ReportListWidget>(id);
    if (!list)
        return;
    const int rows = list->Rows().StoredRows();
    // Both a negative position and one past the end append: with 5 rows, -1 and 8 become 5. This
    // differs from AddColumn, where a negative index means the front.
    if (position < 0 || position > rows)
        position = rows;
    list->Rows().InsertRow(position, firstCellText);
}

void GadgetToolkit::SetCell(GadgetId id, int row, int column, const std::string& text)
{
    // The row is checked against StoredRows, the same count AddRow and CountRows use, so a row
    // just added can be filled at once.
    auto* list = impl_->As<ReportListWidget>(id);
    if (list && row >= 0 && row < list->Rows().StoredRows() && column >= 0 && column < list->Rows().columnCount())
        list->Rows().SetCell(row, column, text);
}

std::string GadgetToolkit::GetCell(GadgetId id, int row, int column) const
{
    auto* list = impl_->As<ReportListWidget>(id);
    return list ? list->Rows().Cell(row, column) : std::string();
}

int GadgetToolkit::CountRows(GadgetId id) const
{
    auto* list = impl_->As<ReportListWidget>(id);
    // 0 stands for an empty list as well as for no list under this id.
    return list ? list->Rows().StoredRows() : 0;
}

void GadgetToolkit::ReserveRows(GadgetId id, int rows)
{
    if (auto* list = impl_->As<ReportListWidget>(id))
        list->Rows().Reserve(rows);
}

void GadgetToolkit::RemoveRow(GadgetId id, int row)
{
    // Removing, moving, reordering and clearing go through the widget, while inserting rows and
    // setting cells go directly to Rows().
    if (auto* list = impl_->As<ReportListWidget>(id))
        list->RemoveRowQuietly(row);
}

void GadgetToolkit::MoveRow(GadgetId id, int from, int to)
{
    if (auto* list = impl_->As<ReportListWidget>(id))
        list->MoveRowQuietly(from, to);
}

void GadgetToolkit::OrderRows(GadgetId id, const std::vector<int>& order)
{
    if (auto* list = impl_->As<ReportListWidget>(id))
        list->ReorderQuietly(order);
}

void GadgetToolkit::SetListEditing(GadgetId id, std::function<std::vector<ListMenuEntry>()> menu)
{
    // The list receives the function, not finished entries, so whatever it captures must stay
    // valid for as long as the list can call it.
    if (auto* list = impl_->As<ReportListWidget>(id))
        list->EnableEditing(std::move(menu));
}

ListRequest GadgetToolkit::TakeListRequest(GadgetId id)
{
    auto* list = impl_->As<ReportListWidget>(id);
    return list ? list->TakeRequest() : ListRequest{};
}

void GadgetToolkit::ClearRows(GadgetId id)
{
    if (auto* list = impl_->As<ReportListWidget>(id))
        list->ClearQuietly();
}

void GadgetToolkit::AddItem(GadgetId id, const std::string& text)
{
    // Qt makes the first item added to an empty box the current one; that does not emit activated,
    // so filling the list queues no event.
    if (auto* list = impl_->As<QComboBox>(id))
        list->addItem(ToDisplayText(text));
}

void GadgetToolkit::SetItemText(GadgetId id, int index, const std::string& text)
{
    if (auto* list = impl_->As<QComboBox>(id))
        list->setItemText(index, ToDisplayText(text));
}

std::string GadgetToolkit::ItemText(GadgetId id, int index) const
{
    auto* list = impl_->As<QComboBox>(id);
    // An index without an item gives an empty string, the same result as a missing list.
    return list ? FromDisplayText(list->itemText(index)) : std::string();
}

int GadgetToolkit::CountItems(GadgetId id) const
{
    auto* list = impl_->As<QComboBox>(id);
    return list ? list->count() : 0;
}

}  // namespace platform
