/* Starts a program and prints the milliseconds from its start until a window with the given title
 * is viewable on the X server. Usage: time_to_window <title> <program> [arguments...] */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int Viewable(Display* display, Window window, const char* title, int depth)
{
    char* name = NULL;
    if (XFetchName(display, window, &name) && name) {
        const int same = strcmp(name, title) == 0;
        XFree(name);
        if (same) {
            XWindowAttributes attributes;
            return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
        }
    }
    if (depth == 0)
        return 0;
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    int found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = Viewable(display, children[i], title, depth - 1);
        if (children)
            XFree(children);
    }
    return found;
}

/* Windows come and go while the tree is read; a window that vanished in between is no error. */
static int IgnoreError(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

static double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s <title> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 2;
    XSetErrorHandler(IgnoreError);
    const double started = Now();
    const pid_t child = fork();
    if (child == 0) {
        /* The program's output must not hold the caller's pipe open. */
        freopen("/dev/null", "w", stdout);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    while (Now() - started < 10000) {
        if (Viewable(display, DefaultRootWindow(display), argv[1], 2)) {
            printf("%.1f %d\n", Now() - started, (int)child);
            return 0;
        }
        XSync(display, False);
        const struct timespec pause = {0, 1000000};
        nanosleep(&pause, NULL);
    }
    printf("timeout %d\n", (int)child);
    return 1;
}
