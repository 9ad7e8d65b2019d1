/* Starts a program and follows what the X server shows of its window with the given title, from the
 * start until the window has rested for a while: time_to_painted <title> <program> [arguments...].
 * Prints one line:
 *   mapped=MS first=MS last=MS frames=N first_is_last=0|1 pid=PID
 * mapped: the window became viewable; first: the first frame was shown (the window viewable and the
 * drawing before it done); last: the last drawing ended (the finished window); frames: what the
 * server showed, a burst of drawings less than 4 ms apart being one frame, and what was drawn
 * before the window became viewable one frame with it; first_is_last: the window's pixels of the
 * first frame are the pixels it finally shows. Times are milliseconds from the fork. The drawing is followed with the
 * DAMAGE extension, so nothing is polled; the pointer is moved to the screen's corner first, so that
 * no hover face changes the window. Ends when the window has had no drawing for 400 ms, or after
 * 10 s (exit status 1). */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

/* Windows come and go while they are watched; a window that vanished in between is no error. */
static int IgnoreError(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

static int HasTitle(Display* display, Window window, const char* title)
{
    char* name = NULL;
    int same = 0;
    if (XFetchName(display, window, &name) && name) {
        same = strcmp(name, title) == 0;
        XFree(name);
    }
    return same;
}

static XImage* Grab(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return NULL;
    return XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes,
                     ZPixmap);
}

static int SamePixels(XImage* a, XImage* b)
{
    if (!a || !b || a->width != b->width || a->height != b->height)
        return 0;
    for (int y = 0; y < a->height; ++y) {
        for (int x = 0; x < a->width; ++x) {
            if (XGetPixel(a, x, y) != XGetPixel(b, x, y))
                return 0;
        }
    }
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s <title> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const char* title = argv[1];
    Display* display = XOpenDisplay(NULL);
    int damageEvent = 0, damageError = 0;
    if (!display || !XDamageQueryExtension(display, &damageEvent, &damageError))
        return 2;
    XSetErrorHandler(IgnoreError);
    const Window root = DefaultRootWindow(display);
    XWarpPointer(display, None, root, 0, 0, 0, 0, 0, 0);
    /* Every top-level window the program creates is watched from its creation on: its name, its
     * mapping and every drawing into it. */
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double started = Now();
    const pid_t child = fork();
    if (child == 0) {
        /* The program's output must not hold the caller's pipe open. */
        freopen("/dev/null", "w", stdout);
        execvp(argv[2], argv + 2);
        _exit(127);
    }

    Window target = None;
    double mapped = -1, viewable = -1, lastDrawing = -1;
    int frames = 0;         /* bursts of drawing the server showed */
    int unshownDrawing = 0; /* drawing before the window was viewable, shown with it */
    XImage* firstFrame = NULL;
    double first = -1;
    const int connection = ConnectionNumber(display);
    for (;;) {
        const double now = Now() - started;
        if (now > 10000)
            break;
        if (viewable >= 0 && lastDrawing >= 0 && now - lastDrawing > 400 && now - viewable > 400)
            break;
        if (mapped >= 0 && viewable < 0) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, target, &attributes) && attributes.map_state == IsViewable) {
                viewable = now;
                if (unshownDrawing)
                    ++frames;
            }
        }
        /* The first frame is read once the window is viewable and its drawing has paused. */
        if (viewable >= 0 && frames >= 1 && first < 0 && now - lastDrawing >= 4) {
            firstFrame = Grab(display, target);
            first = lastDrawing > viewable ? lastDrawing : viewable;
        }
        if (!XPending(display)) {
            struct pollfd wait = {connection, POLLIN, 0};
            poll(&wait, 1, 1);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const double at = Now() - started;
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            const Window created = event.xcreatewindow.window;
            XSelectInput(display, created, StructureNotifyMask | PropertyChangeMask);
            XDamageCreate(display, created, XDamageReportRawRectangles);
            if (HasTitle(display, created, title))
                target = created;
        } else if (event.type == PropertyNotify && target == None && HasTitle(display, event.xproperty.window, title)) {
            target = event.xproperty.window;
        } else if (event.type == MapNotify && event.xmap.window == target && target != None && mapped < 0) {
            mapped = at;
        } else if (event.type == damageEvent + XDamageNotify) {
            const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*)&event;
            if (target == None || damage->drawable != target)
                continue;
            if (viewable < 0) {
                unshownDrawing = 1;
            } else if (lastDrawing < viewable || at - lastDrawing >= 4) {
                ++frames;
            }
            lastDrawing = at;
        }
    }
    XImage* final = target != None ? Grab(display, target) : NULL;
    /* TIME_TO_PAINTED_FRAMES=FOLDER keeps the first and the last frame as first.ppm and last.ppm. */
    const char* folder = getenv("TIME_TO_PAINTED_FRAMES");
    XImage* kept[2] = {firstFrame, final};
    const char* names[2] = {"first", "last"};
    for (int i = 0; folder && i < 2; ++i) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%s.ppm", folder, names[i]);
        FILE* out = kept[i] ? fopen(path, "wb") : NULL;
        if (!out)
            continue;
        fprintf(out, "P6\n%d %d\n255\n", kept[i]->width, kept[i]->height);
        for (int y = 0; y < kept[i]->height; ++y) {
            for (int x = 0; x < kept[i]->width; ++x) {
                const unsigned long pixel = XGetPixel(kept[i], x, y);
                const unsigned char rgb[3] = {(unsigned char)(pixel >> 16), (unsigned char)(pixel >> 8),
                                              (unsigned char)pixel};
                fwrite(rgb, 1, 3, out);
            }
        }
        fclose(out);
    }
    const double last = lastDrawing > viewable ? lastDrawing : viewable;
    printf("mapped=%.1f first=%.1f last=%.1f frames=%d first_is_last=%d pid=%d\n", viewable, first, last, frames,
           SamePixels(firstFrame, final), (int)child);
    return first >= 0 && Now() - started <= 10000 ? 0 : 1;
}
