/* Starts a program and follows what the X server shows of its window with the given title, from the
 * start until the window has rested for a while: time_to_painted <title> <program> [arguments...].
 * Prints one line:
 *   mapped=MS first=MS finished=MS last=MS frames=N first_is_last=0|1 pid=PID
 * mapped: the window became viewable. A frame is a burst of drawing into the viewable window
 * (drawings less than 4 ms apart; what was drawn before the window became viewable counts with its
 * first burst); a burst that leaves the window all black, the window shown unpainted after it is
 * mapped, is no frame. first: the first frame was drawn; finished: the frame from which on the
 * window shows only its final pixels was drawn (later drawings of the same pixels do not count);
 * last: the last frame; frames: how many; first_is_last: every frame, the first among them, shows the
 * final pixels. Times are milliseconds from the fork. The drawing is followed with the DAMAGE
 * extension, so nothing is polled; the pointer is moved to the screen's corner first, so that no
 * hover face changes the window. Ends when the window has had no drawing for 400 ms, or after 10 s
 * (exit status 1). TIME_TO_PAINTED_FRAMES=FOLDER keeps the first and the final frame as PPM. */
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

static int AllBlack(XImage* image)
{
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            if ((XGetPixel(image, x, y) & 0xffffff) != 0)
                return 0;
        }
    }
    return 1;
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
    double mapped = -1, viewable = -1, lastDamage = -1, burstLast = -1, first = -1, last = -1;
    int burstOpen = 0; /* drawing has come in and has not paused for 4 ms yet */
    int frames = 0;    /* bursts of drawing after which the window was not all black */
    enum { kKeptFrames = 64 };
    XImage* shots[kKeptFrames]; /* the window after each frame, and when that frame was drawn */
    double shotTimes[kKeptFrames];
    const int connection = ConnectionNumber(display);
    for (;;) {
        const double now = Now() - started;
        if (now > 10000)
            break;
        if (frames > 0 && !burstOpen && now - lastDamage > 400)
            break;
        if (mapped >= 0 && viewable < 0) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, target, &attributes) && attributes.map_state == IsViewable)
                viewable = now;
        }
        /* A burst is read once the window is viewable and the drawing has paused. One that leaves the
         * window all black is the window shown unpainted (the server's exposure when it is mapped),
         * not a frame of the program's. */
        if (viewable >= 0 && burstOpen && now - burstLast >= 4) {
            burstOpen = 0;
            XImage* frame = Grab(display, target);
            if (frame && !AllBlack(frame)) {
                last = burstLast > viewable ? burstLast : viewable;
                if (frames == 0)
                    first = last;
                if (frames < kKeptFrames) {
                    shots[frames] = frame;
                    shotTimes[frames] = last;
                    frame = NULL;
                }
                ++frames;
            }
            if (frame)
                XDestroyImage(frame);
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
            burstOpen = 1;
            burstLast = at;
            lastDamage = at;
        }
    }
    XImage* final = target != None ? Grab(display, target) : NULL;
    /* The window is finished from the first frame on after which it shows only its final pixels;
     * later bursts that draw the same pixels again do not count. */
    const int kept = frames < kKeptFrames ? frames : kKeptFrames;
    int firstFinal = kept;
    while (firstFinal > 0 && SamePixels(shots[firstFinal - 1], final))
        --firstFinal;
    const double finished = firstFinal < kept ? shotTimes[firstFinal] : -1;
    XImage* firstFrame = kept > 0 ? shots[0] : NULL;
    /* TIME_TO_PAINTED_FRAMES=FOLDER keeps the first and the last frame as first.ppm and last.ppm. */
    const char* folder = getenv("TIME_TO_PAINTED_FRAMES");
    XImage* saved[2] = {firstFrame, final};
    const char* names[2] = {"first", "last"};
    for (int i = 0; folder && i < 2; ++i) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%s.ppm", folder, names[i]);
        FILE* out = saved[i] ? fopen(path, "wb") : NULL;
        if (!out)
            continue;
        fprintf(out, "P6\n%d %d\n255\n", saved[i]->width, saved[i]->height);
        for (int y = 0; y < saved[i]->height; ++y) {
            for (int x = 0; x < saved[i]->width; ++x) {
                const unsigned long pixel = XGetPixel(saved[i], x, y);
                const unsigned char rgb[3] = {(unsigned char)(pixel >> 16), (unsigned char)(pixel >> 8),
                                              (unsigned char)pixel};
                fwrite(rgb, 1, 3, out);
            }
        }
        fclose(out);
    }
    printf("mapped=%.1f first=%.1f finished=%.1f last=%.1f frames=%d first_is_last=%d pid=%d\n", viewable, first,
           finished, last, frames, firstFinal == 0 && kept > 0, (int)child);
    return first >= 0 && Now() - started <= 10000 ? 0 : 1;
}
