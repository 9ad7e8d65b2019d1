// A picture shown in two windows of the X server's own, children of the program's top-level
// window, so that moving it costs one request and the server moves the pixels: nothing is painted
// per move. A viewport window covers the part of the top-level where the picture may show, filled
// by the server with one colour wherever the picture is not; inside it the picture's parts that
// differ from that colour (bands of rows, each as wide as its pixels differ) are windows whose
// background is that part of the picture, held by the server. A move moves those few windows, and
// the server copies only the pixels that differ from the colour around them. No window takes any
// event: the pointer's events go on to the top-level beneath.
//
// The windows live on a connection of their own, so that any thread may move the picture; the
// caller serialises all calls. Create returns nothing where the display is no X server with a
// 24-bit true-colour window or anything fails; after an error on the way, Failed() is true and the
// caller shows the picture another way.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace platform {

class XPictureWindow {
public:
    // The top-level's X window, the picture (drawn opaque) and the colour around it.
    static std::unique_ptr<XPictureWindow> Create(std::uint32_t topLevel, const QImage& picture, QColor background);
    ~XPictureWindow();
    XPictureWindow(const XPictureWindow&) = delete;
    XPictureWindow& operator=(const XPictureWindow&) = delete;

    // The viewport's rectangle in the top-level and the picture's top-left corner in the viewport.
    void Place(const QRect& viewport, QPoint picture);
    void MovePicture(QPoint picture);
    void Show();
    void Hide();
    bool Failed() const { return failed_; }

private:
    explicit XPictureWindow(xcb_connection_t* connection) : connection_(connection) {}
    void Flush();

    struct Band {
        std::uint32_t window = 0;
        QRect rect;  // in the picture
    };

    xcb_connection_t* connection_;
    std::uint32_t viewport_ = 0;
    std::vector<Band> bands_;
    QPoint placed_{-1, -1};
    int movesSinceRead_ = 0;
    bool failed_ = false;
};

}  // namespace platform
