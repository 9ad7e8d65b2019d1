/*
 * Sets up the windows once with checked requests, which wait for the server's answer, and later
 * moves them with unchecked ones, which don't. Create tests the top-level's pixel layout, uploads
 * the picture to one pixmap, copies the bands found by DifferingBands out of it and makes a window
 * of each. Place sets the viewport and hands the picture's corner to MovePicture, which shifts the
 * bands. Errors of unchecked requests come back later through Flush, which gathers them in
 * failed_; nothing here resets that flag.
 */
#include "toolkit/qt/x_picture.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

// The visual of the top-level, if it stores a pixel as 0x00RRGGBB in 32 bits, as QImage's RGB32 does.
bool IsPlainTrueColour(xcb_connection_t* connection, xcb_visualid_t visual, std::uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool thirtyTwoBits = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        thirtyTwoBits |= formats.data->depth == 24 && formats.data->bits_per_pixel == 32;
    if (!thirtyTwoBits)
        return false;
    // The search goes through the visuals of the given depth, screen by screen; the first with
    // this id decides, so one with other masks ends it with false.
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths)) {
            if (depths.data->depth != depth)
                continue;
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
                const xcb_visualtype_t& type = *visuals.data;
                if (type.visual_id == visual)
                    return type._class == XCB_VISUAL_CLASS_TRUE_COLOR && type.red_mask == 0xff0000 &&
                           type.green_mask == 0x00ff00 && type.blue_mask == 0x0000ff;
            }
        }
    }
    return false;
}

// The parts of the picture that differ from the colour around it: runs of rows with a differing
// pixel, a run taking in gaps of a few rows (each band is a request per move), each as wide as its
// pixels differ.
std::vector<QRect> DifferingBands(const QImage& pixels, std::uint32_t around)
{
    constexpr int kJoinedGap = 8;
    std::vector<QRect> bands;
    for (int row = 0; row < pixels.height(); ++row) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(row));
        int left = 0;
        // RGB32 pixels carry 0xff in the top byte and the colour around has 0 there, so both scans
        // mask it off.
        while (left < pixels.width() && (line[left] & 0xffffffu) == around)
            ++left;
        if (left == pixels.width())
            continue;
        int right = pixels.width();
        // No bound is needed: the scan from the left stopped at a differing pixel, where this one
        // stops at the latest.
        while ((line[right - 1] & 0xffffffu) == around)
            --right;
        const QRect span(left, row, right - left, 1);
        // bottom() is the last row inside the band. With a band ending at row 10, row 19 gives 19
        // - 10 = 9 and joins over the 8 plain rows between, while row 20 starts a new band.
        // Joining takes the bounding rectangle: columns 5 to 9 and 20 to 24 become 5 to 24.
        if (!bands.empty() && row - bands.back().bottom() <= kJoinedGap + 1)
            bands.back() = bands.back().united(span);
        else
            bands.push_back(span);
    }
    return bands;
}

bool Succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    // Waits until the server has dealt with the request; null means that no error came. Create's
    // closing Flush tests the connection itself as well.
    ReplyPointer<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    return !error;
}

// The picture (24-bit pixels in 32-bit words) into a new pixmap of the server, with a graphics
// context on it; false when the server refused any of it.
bool PutIntoPixmap(xcb_connection_t* connection, std::uint32_t topLevel, const QImage& pixels, xcb_pixmap_t pixmap,
                   xcb_gcontext_t context)
{
    const auto width = static_cast<std::uint16_t>(pixels.width());
    const auto height = static_cast<std::uint16_t>(pixels.height());
    bool fine = Succeeded(connection, xcb_create_pixmap_checked(connection, 24, pixmap, topLevel, width, height));
    fine = fine && Succeeded(connection, xcb_create_gc_checked(connection, context, pixmap, 0, nullptr));
    // As many rows a request as the server takes.
    const std::uint32_t longest = xcb_get_maximum_request_length(connection) * 4;
    // The server counts its limit in units of 4 bytes, and 64 bytes are kept back for the
    // request's header. With a limit of 65535 units and a width of 1000, (262140 - 64) / 4000
    // gives 65 rows. The minimum of one row keeps the loop moving.
    const std::uint32_t rowBytes = std::uint32_t{width} * 4;
    const int rowsAtOnce = static_cast<int>(std::max<std::uint32_t>(1, (longest - 64) / rowBytes));
    for (int row = 0; fine && row < height; row += rowsAtOnce) {
        const int rows = std::min(rowsAtOnce, height - row);
        fine = Succeeded(connection, xcb_put_image_checked(
                                         connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, context, width,
                                         static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(row), 0, 24,
                                         rowBytes * static_cast<std::uint32_t>(rows), pixels.constScanLine(row)));
    }
    return fine;
}

}  // namespace

std::unique_ptr<XPictureWindow> XPictureWindow::Create(std::uint32_t topLevel, const QImage& picture, QColor background)
{
    // X coordinates are signed 16-bit numbers, so sides stop at 32767; the narrowing casts further
    // down rely on this.
    if (topLevel == 0 || picture.isNull() || picture.width() > 0x7fff || picture.height() > 0x7fff)
        return nullptr;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, and that one must be disconnected too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // From here on the object owns the connection: a return of nullptr runs its destructor, and
    // the server frees what the closed connection had made, so the early exits need no clearing
    // up.
    std::unique_ptr<XPictureWindow> shown(new XPictureWindow(connection));
    // The top-level must be a window of this server whose pixels are plain 24-bit colour.
    const ReplyPointer<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, topLevel), nullptr));
    const ReplyPointer<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, topLevel), nullptr));
    if (!attributes || !geometry || !IsPlainTrueColour(connection, attributes->visual, geometry->depth))
        return nullptr;

    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    const xcb_gcontext_t context = xcb_generate_id(connection);
    bool fine = PutIntoPixmap(connection, topLevel, pixels, pixmap, context);
    const std::uint32_t around = background.rgb() & 0xffffffu;
    if (fine) {
        shown->viewport_ = xcb_generate_id(connection);
        // The values must stand in the order of the mask's bits: background, then border. The
        // window starts at 1 by 1, as X refuses a zero side; Place sets the real size.
        const std::uint32_t viewportValues[] = {around, 0};
        fine = Succeeded(
            connection, xcb_create_window_checked(connection, XCB_COPY_FROM_PARENT, shown->viewport_, topLevel, 0, 0, 1,
                                                  1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                                  XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL, viewportValues));
        // The id was taken but no window exists, so the destructor must not destroy it.
        if (!fine)
            shown->viewport_ = 0;
    }
    for (const QRect& band : DifferingBands(pixels, around)) {
        if (!fine)
            break;
        const xcb_pixmap_t part = xcb_generate_id(connection);
        const auto bandWidth = static_cast<std::uint16_t>(band.width());
        const auto bandHeight = static_cast<std::uint16_t>(band.height());
        fine = Succeeded(connection, xcb_create_pixmap_checked(connection, 24, part, topLevel, bandWidth, bandHeight));
        if (!fine)
            break;
        // The band's corner becomes the origin of its own pixmap: with a band at (40, 100),
        // picture pixel (45, 110) lands at (5, 10). X lays a background from the window's corner,
        // so the equal sizes match pixel for pixel.
        fine = Succeeded(connection,
                         xcb_copy_area_checked(connection, pixmap, part, context, static_cast<std::int16_t>(band.x()),
                                               static_cast<std::int16_t>(band.y()), 0, 0, bandWidth, bandHeight));
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t bandValues[] = {part};
        fine = fine &&
               Succeeded(connection, xcb_create_window_checked(connection, XCB_COPY_FROM_PARENT, window,
                                                               shown->viewport_, static_cast<std::int16_t>(band.x()),
                                                               static_cast<std::int16_t>(band.y()), bandWidth,
                                                               bandHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                                               XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, bandValues));
        // The window holds on to its background; the pixmap's name is not needed any more.
        xcb_free_pixmap(connection, part);
        if (fine)
            shown->bands_.push_back({window, band});
        // A mapped child stays unseen while its parent is unmapped, so nothing appears before Show
        // maps the viewport.
        fine = fine && Succeeded(connection, xcb_map_window_checked(connection, window));
    }
    xcb_free_gc(connection, context);
    xcb_free_pixmap(connection, pixmap);
    // The bands were created at their places in the picture, which equals the picture at (0, 0);
    // MovePicture compares with this.
    shown->placed_ = {0, 0};
    shown->Flush();
    if (!fine || shown->failed_)
        return nullptr;
    return shown;
}

XPictureWindow::~XPictureWindow()
{
    if (viewport_ != 0)
        xcb_destroy_window(connection_, viewport_);  // with the bands inside it
    xcb_flush(connection_);
    xcb_disconnect(connection_);
}

void XPictureWindow::Place(const QRect& viewport, QPoint picture)
{
    // Negative coordinates travel as two's complement words, of which the server takes the low 16
    // bits as signed: -5 goes out as 0xfffffffb and arrives as -5.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(viewport.x()), static_cast<std::uint32_t>(viewport.y()),
                                    static_cast<std::uint32_t>(std::max(1, viewport.width())),
                                    static_cast<std::uint32_t>(std::max(1, viewport.height()))};
    xcb_configure_window(connection_, viewport_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    MovePicture(picture);
}

void XPictureWindow::MovePicture(QPoint picture)
{
    if (picture == placed_)
        return;
    for (const Band& band : bands_) {
        const QPoint at = picture + band.rect.topLeft();
        const std::uint32_t values[] = {static_cast<std::uint32_t>(at.x()), static_cast<std::uint32_t>(at.y())};
        xcb_configure_window(connection_, band.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    placed_ = picture;
    // A move is one write; what came back (only errors can) is read once in a while.
    constexpr int kMovesBetweenReads = 50;
    // Moves 1 to 49 after a Flush only write; the 50th runs Flush, which sets the count back to 0.
    // A move's error may thus reach failed_ up to 49 moves late, while a failed write is seen at
    // once.
    if (++movesSinceRead_ < kMovesBetweenReads) {
        if (xcb_flush(connection_) <= 0 || xcb_connection_has_error(connection_))
            failed_ = true;
        return;
    }
    Flush();
}

void XPictureWindow::Show()
{
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection_, viewport_, XCB_CONFIG_WINDOW_STACK_MODE, above);
    xcb_map_window(connection_, viewport_);
    Flush();
}

void XPictureWindow::Hide()
{
    xcb_unmap_window(connection_, viewport_);
    Flush();
}

// Sends what is waiting; an error the server reported on the way, or a broken connection, is a
// failure (no event is selected on these windows, so only errors come back).
void XPictureWindow::Flush()
{
    movesSinceRead_ = 0;
    if (xcb_flush(connection_) <= 0)
        failed_ = true;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if (event->response_type == 0)
            failed_ = true;
        std::free(event);
    }
    // Tested after the loop, because polling reads the socket and may be what finds the connection
    // broken.
    if (xcb_connection_has_error(connection_))
        failed_ = true;
}

}  // namespace platform
