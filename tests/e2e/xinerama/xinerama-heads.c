/* A test-only stand-in for libXinerama.so.1, put on Wine's LD_LIBRARY_PATH
 * by the two-monitor end-to-end tests (tests/e2e/lib.sh, e2e_init_monitors).
 * Wine 8 has no setting for a monitor layout; its X11 driver, told not to
 * use XRandR, takes its monitors from Xinerama's heads. These come from
 * E2E_XINERAMA_HEADS, "WxH+X+Y" in X root coordinates separated by ";",
 * the first one the primary: e.g. "1024x768+0+0;800x600+1024+0".
 *
 * The declarations are written here from the functions' documented
 * signatures; only <X11/Xlib.h> is used for Display and Bool. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    int screen_number;
    short x_org, y_org, width, height;
} XineramaScreenInfo;

#define MAX_HEADS 16

/* The heads as E2E_XINERAMA_HEADS gives them; 0 when it is unset or
 * malformed, so that Wine falls back to one monitor and the test's own
 * check of the layout fails loudly. */
static int Heads(XineramaScreenInfo* out) {
    const char* spec = getenv("E2E_XINERAMA_HEADS");
    if (!spec) return 0;
    int n = 0;
    while (*spec && n < MAX_HEADS) {
        int w, h, x, y, used = 0;
        if (sscanf(spec, "%dx%d+%d+%d%n", &w, &h, &x, &y, &used) != 4 || w <= 0 || h <= 0) {
            fprintf(stderr, "xinerama-heads: cannot read \"%s\"\n", spec);
            return 0;
        }
        out[n].screen_number = n;
        out[n].x_org = (short)x;
        out[n].y_org = (short)y;
        out[n].width = (short)w;
        out[n].height = (short)h;
        ++n;
        spec += used;
        if (*spec == ';') ++spec;
        else if (*spec) {
            fprintf(stderr, "xinerama-heads: stray text \"%s\"\n", spec);
            return 0;
        }
    }
    return n;
}

Bool XineramaQueryExtension(Display* dpy, int* event_base, int* error_base) {
    (void)dpy;
    *event_base = 0;
    *error_base = 0;
    return True;
}

Status XineramaQueryVersion(Display* dpy, int* major, int* minor) {
    (void)dpy;
    *major = 1;
    *minor = 1;
    return 1;
}

Bool XineramaIsActive(Display* dpy) {
    XineramaScreenInfo heads[MAX_HEADS];
    (void)dpy;
    return Heads(heads) > 0;
}

/* The caller frees the array with XFree, which is free(). */
XineramaScreenInfo* XineramaQueryScreens(Display* dpy, int* number) {
    XineramaScreenInfo heads[MAX_HEADS];
    (void)dpy;
    *number = Heads(heads);
    if (*number == 0) return NULL;
    XineramaScreenInfo* copy = malloc(sizeof heads[0] * (size_t)*number);
    if (!copy) {
        *number = 0;
        return NULL;
    }
    memcpy(copy, heads, sizeof heads[0] * (size_t)*number);
    return copy;
}
