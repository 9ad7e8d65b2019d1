// The Qt widgets behind the gadget kinds that Qt has no exact match for: the top-level window that
// turns its close box into an event, the bordered container with its client area, the button that
// shows a picture or a coloured face, the report list that reports each user action once, and the
// spin whose text belongs to the program.
#pragma once

#include <QAbstractTableModel>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>
#include <QTableView>
#include <QWidget>

#include "toolkit/gadget_toolkit.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QMenu;
class QMimeData;
class QToolButton;

namespace platform {

// The main window. A close request is refused and reported instead.
class WindowWidget : public QWidget {
public:
    explicit WindowWidget(std::function<void()> onCloseRequest);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> onCloseRequest_;
};

// An image gadget: shows its picture at the top-left corner and reports a click.
//
// A picture that moves up or down a pixel at a time (the credits: fifty times a second) slides
// instead of moving: the widget then covers the whole column of its parent that the picture passes
// through, stays where it is, and draws the picture at its place in that column. A one-row step
// repaints only the rows whose pixels change, the rows where two neighbouring rows of the picture
// differ, and only across the width in which they differ; a moved widget would have to copy and
// show its whole area again. The gadget's geometry is the picture's place either way.
class ImageWidget : public QLabel {
public:
    explicit ImageWidget(std::function<void()> onClick);
    // Shows the picture at its own size.
    void ShowPicture(const QImage& picture);
    // The gadget's place in its parent: the picture's rectangle.
    QRect Placement() const
    {
        if (elsewhere_)
            return elsewhere_();
        return sliding_ ? placed_ : geometry();
    }
    void Place(const QRect& placement);
    // The parent's area that changes when a sliding picture steps from its place to one row up or
    // down; none for any other step, or when the picture does not slide.
    std::optional<QRegion> StepChange(int toY) const;
    bool Sliding() const { return sliding_; }
    // While a sliding picture is shown elsewhere, above this widget (in windows of the display
    // server's own): where it is, and what ends that before the picture changes. The widget then
    // stays as it is; clicks are told by the picture's place. Empty functions end it.
    void ShowElsewhere(std::function<QRect()> placement, std::function<void()> release);
    // The plain colour that the parent shows around a sliding picture, if it has one.
    std::optional<QColor> ParentBackground() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Span {
        int left = 0;
        int right = 0;  // past the last differing pixel; equal to left when the rows are alike
    };
    void UpdateOpaqueness();
    bool CanSlide(const QRect& placement) const;
    void StartSliding(const QRect& placement);
    void StopSliding(const QRect& placement);

    std::function<void()> onClick_;
    // For each row k but the last: where row k and row k + 1 of the picture differ.
    std::vector<Span> rowChanges_;
    // The first and the last row, which a step changes where they differ from what is around the
    // picture.
    std::vector<QRgb> firstRow_;
    std::vector<QRgb> lastRow_;
    bool sliding_ = false;
    QRect placed_;  // while sliding: the picture's rectangle in the parent
    std::function<QRect()> elsewhere_;
    std::function<void()> releaseElsewhere_;
};

// A container: a thin single-line border around a client area that holds the children.
class ContainerWidget : public QFrame {
public:
    ContainerWidget();
    QWidget* Client() const { return client_; }
    void SetBackground(const QColor& colour);
    const std::optional<QColor>& Background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* client_;
    std::optional<QColor> background_;
};

// A push button or image button. An image is drawn centred and clipped to the face inside a 2-pixel
// frame margin; a face set by SetFace (a picture of the button's size) fills that same inside, so
// the system's frame and its hover and pressed states stay around it.
//
// Shown to assistive technology as an option, it is a radio button that is checked or not.
class ButtonWidget : public QPushButton {
public:
    ButtonWidget();
    void SetPicture(const QImage& picture);
    void SetFace(const QPixmap& face);
    const QImage& Picture() const { return picture_; }
    void ExposeAsOption(bool checked);
    bool IsOption() const { return option_.has_value(); }
    bool OptionChecked() const { return option_.value_or(false); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    std::optional<QPixmap> face_;
    std::optional<bool> option_;  // checked or not, while shown as an option
};

// A report list. Each user action on it is reported once: one that changes the selection (a press,
// a key) by the change, a click that leaves the selection as it was by the click. Qt changes the
// selection inside the mouse press before it emits `pressed`, so the press is noted before Qt
// handles it rather than on that signal.
// The rows of a report list: the bytes of every cell as the program set them, in one array row by
// row, so that a row costs its cells and nothing more; the text a cell shows is made from its bytes
// when the view paints it. An unset cell holds no bytes and shows nothing.
class ReportListModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void InsertColumn(int index, const QString& title);  // index within 0..columnCount()
    void SetTitle(int column, const QString& title);
    QString Title(int column) const;
    void InsertRow(int position, const std::string& firstCell);  // position within 0..rowCount()
    void SetCell(int row, int column, const std::string& text);
    const std::string& Cell(int row, int column) const;
    int StoredRows() const { return rows_; }
    // Room for that many rows in all.
    void Reserve(int rows);
    void Clear();  // gives the rows' memory back
    void RemoveRow(int row);
    void MoveRow(int from, int to);
    void Reorder(const std::vector<int>& order);  // row i becomes old row order[i]
    // Rows can be picked up by a drag.
    void SetDraggable(bool draggable) { draggable_ = draggable; }
    // Rows appended one after the other are told to the view together, once control returns to the
    // event loop (or before anything else touches the view): a folder of 100,000 pictures is one
    // insertion for the view, not 100,000.
    void AnnounceRows();

private:
    std::vector<QString> titles_;
    std::vector<std::string> cells_;  // rows_ x columnCount(), row by row
    int rows_ = 0;                    // stored
    int announced_ = 0;               // the rows the view knows of: the first announced_ of rows_
    bool announcing_ = false;
    bool draggable_ = false;
};

// A report list that reports each user action once: a click or key that changes the selection is
// one action, and so is a click on the row that is selected already. Changes the program makes
// report nothing.
class ReportListWidget : public QTableView {
public:
    explicit ReportListWidget(std::function<void()> onUserAction);
    ReportListModel& Rows() { return rows_; }
    const ReportListModel& Rows() const { return rows_; }
    // The program's own changes of the selection (-1: none): no event.
    void SelectRowQuietly(int row);
    void ClearQuietly();
    // The program's own changes of the rows: no event.
    void RemoveRowQuietly(int row);
    void MoveRowQuietly(int from, int to);
    void ReorderQuietly(const std::vector<int>& order);

    // Editing by the user: each request is queued and reported as a user action (SetListEditing).
    void EnableEditing(std::function<std::vector<ListMenuEntry>()> menu);
    ListRequest TakeRequest();
    // What a drag of the row carries: a mark of this list and the row, for this list alone.
    QMimeData* RowDragData(int row) const;
    // The context menu while it is open (nullptr otherwise).
    QMenu* OpenMenu() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Request(ListRequest request);
    // The row a drag of this list carries, -1 when the data comes from anywhere else.
    int DraggedRow(const QMimeData* carried) const;
    // The gap between rows nearest to a point of the viewport: 0 to the row count.
    int GapAt(const QPoint& point) const;
    bool Accepts(const QMimeData* carried) const;
    void ShowGap(int gap);

    ReportListModel rows_;
    std::function<void()> onUserAction_;
    bool selectionChangedSincePress_ = false;
    bool quiet_ = false;
    bool editable_ = false;
    std::function<std::vector<ListMenuEntry>()> menuEntries_;
    QMenu* menu_ = nullptr;
    std::deque<ListRequest> requests_;
    int shownGap_ = -1;  // the drop place drawn during a drag; -1 none
};

// A number field with two arrows. The arrows change the value within the range; the text is the
// program's: it is only ever set by SetText, typing edits it and raises an event.
class SpinWidget : public QWidget {
public:
    SpinWidget(int minimum, int maximum, std::function<void()> onUserAction);
    void SetValue(int value);
    int Value() const { return value_; }
    QLineEdit* Field() const { return field_; }
    // The field takes the name, the arrows the name with " +" and " -".
    void SetAccessibleNames(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(int delta);

    int minimum_;
    int maximum_;
    int value_;
    std::function<void()> onUserAction_;
    QLineEdit* field_;
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace platform
