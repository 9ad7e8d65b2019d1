// GadgetToolkit::Impl: sliding pictures shown in windows of the display server's own.
#include "toolkit/qt/gadget_registry.h"

#include <QGuiApplication>

namespace platform {
namespace {

// The widget's column as Qt shows it: clipped by every widget around it.
void FitOverlay(PictureOverlay& overlay)
{
    // Works in the coordinates of the top-level window, since that is the window the overlay is
    // created under. It reads geometry(), the whole column, and not Placement(), which for an
    // attached widget calls back into a function that locks movesMutex, already held when
    // ShowOverlay gets here.
    const ImageWidget& widget = *overlay.widget;
    const QWidget* parent = widget.parentWidget();
    const QWidget* top = widget.window();
    overlay.parentOrigin = parent->mapTo(top, QPoint(0, 0));
    QRect viewport = widget.geometry().translated(overlay.parentOrigin);
    // Example: a parent at x 10, 200 wide, holds a column at x 170, 50 wide. The column starts at
    // 180 in the window and is cut at 210, leaving 30 pixels.
    for (const QWidget* around = parent; around && around != top; around = around->parentWidget())
        viewport &= QRect(around->mapTo(top, QPoint(0, 0)), around->size());
    overlay.viewport = viewport & top->rect();
}

// Whether the windows still show what the widget would: the same picture in the same colour, in
// a column that it still covers.
bool StillFits(const PictureOverlay& overlay)
{
    const ImageWidget* widget = overlay.widget;
    if (!widget || !widget->Sliding() || overlay.windows->Failed())
        return false;
    const std::optional<QColor> colour = widget->ParentBackground();
    // The cache key stands for the pixmap's content, so a replaced picture is noticed without
    // comparing pixels.
    return colour && colour->rgb() == overlay.colour && widget->pixmap().cacheKey() == overlay.pictureKey;
}

}  // namespace

// The caller holds movesMutex. In a target, -1 means "leave as it is": x -1, y 37 and both sizes
// -1 moves the top to 37. A different x or size is refused before anything is changed, so the
// caller can still handle the whole move another way.
bool GadgetToolkit::Impl::MoveOverlayLocked(GadgetId id, const MoveTarget& target)
{
    const auto found = overlays.find(id);
    if (found == overlays.end())
        return false;
    PictureOverlay& overlay = *found->second;
    const QRect& at = overlay.placement;
    if (overlay.windows->Failed() || (target.x != -1 && target.x != at.x()) ||
        (target.width != -1 && target.width != at.width()) || (target.height != -1 && target.height != at.height()))
        return false;
    if (target.y != -1)
        overlay.placement.moveTop(target.y);
    // Off screen only the place is kept; it goes to the server when the windows show again.
    if (overlay.shown)
        overlay.windows->MovePicture(overlay.PictureInViewport());
    return true;
}

void GadgetToolkit::Impl::HideOverlayLocked(GadgetId id)
{
    const auto found = overlays.find(id);
    if (found == overlays.end() || !found->second->shown)
        return;
    found->second->windows->Hide();
    found->second->shown = false;
}

void GadgetToolkit::Impl::AttachOverlay(GadgetId id)
{
    if (overlaysFailed || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    {
        // Held only for the lookup: widget->Placement() below may itself need this mutex.
        const std::lock_guard lock(movesMutex);
        if (overlays.contains(id))
            return;
    }
    const Gadget* gadget = Find(id);
    if (!gadget || gadget->kind != GadgetKind::Image)
        return;
    auto* widget = static_cast<ImageWidget*>(gadget->widget.data());
    const std::optional<QColor> colour = widget->ParentBackground();
    const QPixmap picture = widget->pixmap();
    if (!widget->Sliding() || !widget->isVisible() || !colour || picture.isNull() || picture.hasAlphaChannel())
        return;
    auto overlay = std::make_unique<PictureOverlay>();
    overlay->widget = widget;
    overlay->placement = widget->Placement();
    overlay->pictureKey = picture.cacheKey();
    overlay->colour = colour->rgb();
    FitOverlay(*overlay);
    if (overlay->viewport.isEmpty())
        return;
    overlay->windows =
        XPictureWindow::Create(static_cast<std::uint32_t>(widget->window()->winId()), picture.toImage(), *colour);
    if (overlay->windows) {
        overlay->windows->Place(overlay->viewport, overlay->PictureInViewport());
        overlay->windows->Show();
        overlay->shown = true;
    }
    if (!overlay->windows || overlay->windows->Failed()) {
        // One failure ends the attempts for every image, through the test at the top.
        // ShowElsewhere has not been called yet, so the widget needs no undoing.
        overlaysFailed = true;  // the widget keeps sliding as it does
        return;
    }
    // The raw pointer outlives the move into the map, because only the unique_ptr moves, not the
    // overlay. DetachOverlay takes the function away from the widget before the overlay is
    // destroyed.
    const PictureOverlay* shown = overlay.get();
    widget->ShowElsewhere(
        [this, shown] {
            const std::lock_guard lock(movesMutex);
            return shown->placement;
        },
        [this, id] { DetachOverlay(id, true); });
    const std::lock_guard lock(movesMutex);
    overlays[id] = std::move(overlay);
}

bool GadgetToolkit::Impl::ShowOverlay(GadgetId id)
{
    bool fits = false;
    {
        const std::lock_guard lock(movesMutex);
        const auto found = overlays.find(id);
        if (found == overlays.end())
            return false;
        PictureOverlay& overlay = *found->second;
        fits = StillFits(overlay);
        // A move that the overlay can't take stays in pendingMoves, and the overlay is then
        // detached.
        if (const auto pending = pendingMoves.find(id); fits && pending != pendingMoves.end()) {
            fits = MoveOverlayLocked(id, pending->second);
            if (fits)
                pendingMoves.erase(pending);
        }
        if (fits) {
            FitOverlay(overlay);
            fits = !overlay.viewport.isEmpty();
        }
        if (fits) {
            overlay.windows->Place(overlay.viewport, overlay.PictureInViewport());
            overlay.windows->Show();
            overlay.shown = true;
            fits = !overlay.windows->Failed();
        }
    }
    // Outside the block above, because DetachOverlay locks movesMutex itself.
    if (!fits)
        DetachOverlay(id, true);
    return fits;
}

void GadgetToolkit::Impl::DetachOverlay(GadgetId id, bool placeWidget)
{
    std::unique_ptr<PictureOverlay> overlay;
    {
        const std::lock_guard lock(movesMutex);
        const auto found = overlays.find(id);
        if (found == overlays.end())
            return;
        // Taken out of the map under the lock, then used without it, so that the widget calls
        // below run unlocked.
        overlay = std::move(found->second);
        overlays.erase(found);
    }
    if (ImageWidget* widget = overlay->widget) {
        // Must come before Place: with the old function still set, Placement() would report the
        // overlay's place, and Place would see nothing to do and return.
        widget->ShowElsewhere({}, {});
        if (placeWidget)
            widget->Place(overlay->placement);
    }
    // The windows go with the overlay; what they covered shows the widget, painted where the picture is.
}

void GadgetToolkit::Impl::DetachAllOverlays()
{
    // The ids are copied first because DetachOverlay locks the mutex and erases from the map being
    // walked.
    std::vector<GadgetId> ids;
    {
        const std::lock_guard lock(movesMutex);
        for (const auto& [id, overlay] : overlays)
            ids.push_back(id);
    }
    for (const GadgetId id : ids)
        DetachOverlay(id, false);
}

}  // namespace platform
