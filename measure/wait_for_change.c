/* Waits until a region of the screen changes and prints the milliseconds it took: wait_for_change
 * <x> <y> <width> <height> [timeout-ms]. It reads the region first, prints "ready" and then reads it
 * again every 2 ms; the time counts from "ready". Prints -1 (exit code 1) when the timeout (default
 * 5000 ms) passes without a change. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

static int Same(XImage* a, XImage* b)
{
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
    if (argc < 5) {
        fprintf(stderr, "usage: %s <x> <y> <width> <height> [timeout-ms]\n", argv[0]);
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]);
    const unsigned width = (unsigned)atoi(argv[3]), height = (unsigned)atoi(argv[4]);
    const double timeout = argc > 5 ? atof(argv[5]) : 5000.0;
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "wait_for_change: no display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XImage* first = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
    if (!first) {
        fprintf(stderr, "wait_for_change: the region cannot be read\n");
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    const double start = Now();
    const struct timespec pause = {0, 2 * 1000 * 1000};
    while (Now() - start < timeout) {
        XImage* now = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
        const int same = now && Same(first, now);
        if (now)
            XDestroyImage(now);
        if (!same) {
            printf("%.1f\n", Now() - start);
            return 0;
        }
        nanosleep(&pause, NULL);
    }
    printf("-1\n");
    return 1;
}
