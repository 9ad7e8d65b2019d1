/* The floor of the "Info!" tab's idle cost: a bare X client that does nothing but what the credits
 * need of it, fifty times a second: wake from a timed sleep and move one child window by a row, one
 * configure request and one flush, so that the X server moves the window's pixels. The window has
 * the credits' width and sits where they do. Usage: x_move_floor SECONDS; the display is $DISPLAY. */
#include <xcb/xcb.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv)
{
    if (argc != 2 || atoi(argv[1]) <= 0) {
        fprintf(stderr, "usage: x_move_floor SECONDS\n");
        return 2;
    }
    const int moves = atoi(argv[1]) * 50;
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "x_move_floor: no display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t top = xcb_generate_id(connection);
    const xcb_window_t child = xcb_generate_id(connection);
    const uint32_t white[] = {screen->white_pixel};
    const uint32_t black[] = {screen->black_pixel};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, top, screen->root, 0, 0, 782, 650, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, white);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, child, top, 290, 34, 200, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, black);
    xcb_map_window(connection, child);
    xcb_map_window(connection, top);
    xcb_flush(connection);
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int i = 0; i < moves; ++i) {
        next.tv_nsec += 20000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            next.tv_sec++;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
        const uint32_t y[] = {(uint32_t)(589 - i % 861)};
        xcb_configure_window(connection, child, XCB_CONFIG_WINDOW_Y, y);
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
    return 0;
}
