/* The end-to-end tests' hand on the X pointer: moves it as a mouse does,
 * on request of the probe (tests/e2e/probe/motion.c), which times each move
 * on its own clock and judges what the program did.
 *
 *   xmover DIR [DX DY]
 *                makes the FIFOs DIR/request and DIR/reply and serves them
 *                until killed: each "ID X Y" line warps the pointer to
 *                (X + DX, Y + DY) and, once the X server has done it, is
 *                answered with "ok ID"; any other line with "error ID"
 *                (its first word), or "error" when it has none;
 *                "ID press N" and "ID release N" press and release mouse
 *                button N (1 left, 2 middle, 3 right) through XTest, as a
 *                hand does, answered the same way.
 *
 * X and Y are Windows' coordinates; DX DY (default 0 0) is where Windows'
 * (0, 0), the primary monitor's corner, lies on the X root window: with a
 * monitor left of or above the primary, Windows' coordinates go negative
 * while the root window's never do.
 *
 * Both FIFOs stay open here for reading and writing, so that clients come
 * and go without an end of file on either side; a client reads answers
 * until its own ID, past any left by one that died waiting.
 *
 * A plain warp with no grab, as xdotool makes it: the X server reports it
 * to Wine's desktop as pointer motion, the path a user's mouse takes. Wine's
 * own SetCursorPos from a second process grabs the pointer around its warp,
 * and the desktop then forwards the place from before the move. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void MakeFifo(const char* path) {
    if (mkfifo(path, 0600) != 0 && errno != EEXIST) {
        perror(path);
        exit(1);
    }
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: xmover DIR [DX DY]\n");
        return 64;
    }
    const int dx = argc == 4 ? atoi(argv[2]) : 0, dy = argc == 4 ? atoi(argv[3]) : 0;
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xmover: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(d);
    char request[4096], reply[4096];
    snprintf(request, sizeof request, "%s/request", argv[1]);
    snprintf(reply, sizeof reply, "%s/reply", argv[1]);
    MakeFifo(request);
    MakeFifo(reply);
    /* O_RDWR: never an end of file, and no open waits for the other end. */
    FILE* in = fdopen(open(request, O_RDWR), "r");
    FILE* out = fdopen(open(reply, O_RDWR), "w");
    if (!in || !out) {
        perror("xmover");
        return 1;
    }
    char line[128];
    while (fgets(line, sizeof line, in)) {
        char id[64], verb[16], extra;
        int x, y, button;
        if (sscanf(line, "%63s %d %d %c", id, &x, &y, &extra) == 3) {
            XWarpPointer(d, None, root, 0, 0, 0, 0, x + dx, y + dy);
            XSync(d, False);
            fprintf(out, "ok %s\n", id);
        } else if (sscanf(line, "%63s %15s %d %c", id, verb, &button, &extra) == 3 && button >= 1 && button <= 9 &&
                   (strcmp(verb, "press") == 0 || strcmp(verb, "release") == 0) &&
                   XTestFakeButtonEvent(d, (unsigned)button, strcmp(verb, "press") == 0, CurrentTime)) {
            XSync(d, False);
            fprintf(out, "ok %s\n", id);
        } else if (sscanf(line, "%63s", id) == 1) {
            /* Named, so that its client stops waiting at once. */
            fprintf(out, "error %s\n", id);
        } else {
            fputs("error\n", out);
        }
        fflush(out);
    }
    return 1;
}
