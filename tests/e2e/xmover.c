/* The end-to-end tests' hand on the X pointer: moves it as a mouse does,
 * on request of the probe (tests/e2e/probe/motion.c), which times each move
 * on its own clock and judges what the program did.
 *
 *   xmover DIR   makes the FIFOs DIR/request and DIR/reply and serves one
 *                client after another: each "X Y" line warps the pointer to
 *                (X, Y) and, once the X server has done it, is answered
 *                with "ok"; any other line with "error". Runs until killed.
 *
 * A plain warp with no grab, as xdotool makes it: the X server reports it
 * to Wine's desktop as pointer motion, the path a user's mouse takes. Wine's
 * own SetCursorPos from a second process grabs the pointer around its warp,
 * and the desktop then forwards the place from before the move. */
#include <X11/Xlib.h>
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
    if (argc != 2) {
        fprintf(stderr, "usage: xmover DIR\n");
        return 64;
    }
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
    for (;;) {
        /* Each client opens the request FIFO to write, then the reply FIFO
         * to read; both opens wait here for the other end. */
        FILE* in = fopen(request, "r");
        FILE* out = in ? fopen(reply, "w") : NULL;
        if (!in || !out) {
            perror("xmover");
            return 1;
        }
        char line[128];
        while (fgets(line, sizeof line, in)) {
            int x, y;
            char extra;
            if (sscanf(line, "%d %d %c", &x, &y, &extra) == 2) {
                XWarpPointer(d, None, root, 0, 0, 0, 0, x, y);
                XSync(d, False);
                fputs("ok\n", out);
            } else {
                fputs("error\n", out);
            }
            fflush(out);
        }
        fclose(in);
        fclose(out);
    }
}
