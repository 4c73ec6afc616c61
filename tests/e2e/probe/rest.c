/* The probe's checks of the program at rest, judged by its own record
 * (probe_hook.c): which timers it takes while nothing moves, and how it
 * wakes. A fast timer is one whose WM_TIMERs (same wParam) come less than
 * 500 ms apart; the slow ones (the screen-saver corner, the look at the
 * cursor) tick once a second.
 *
 *   quiet MS           once the program rests (no fast timer for 300 ms,
 *                      10 s at most), no fast timer may tick for MS ms;
 *                      prints "timer ID COUNT MIN-GAP-MS" per timer and
 *                      "input N" (WM_INPUT taken)
 *   wake TX TY MS      once the program rests, prints "ready" and waits
 *                      MS ms for the next move of the mouse (the caller's,
 *                      seen as the program's first WM_INPUT); the cursor
 *                      must then come to (TX, TY) within a second, moved
 *                      there by the first tick of its timer after that
 *                      WM_INPUT. Prints "wake TICK-MS SET-MS" from the
 *                      WM_INPUT
 *   warp X Y TX TY MS  once the program rests, SetCursorPos(X, Y) from this
 *                      process, which makes no raw input: the cursor must
 *                      come to (TX, TY) within MS ms. Prints "warp MS"
 *
 * Exit 0: the check held; 1: it did not, with "fault:" lines. */
#define WIN32_LEAN_AND_MEAN
#define UNICODE
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rest.h"

#define FAST_MS 500.0
#define MAX_TIMERS 16

typedef struct {
    long long start;
    long kind, x, y, ok;
} Ev;

typedef struct {
    long id, count;
    long long last;
    double minGap;
} TimerSeen;

static ProbeRecord* rec;
static long cursor;                  /* the record's first event not yet taken */
static Ev* evs;                      /* taken since the command began */
static long nevs, capEvs;
static long long freq;

static long long Clock(void) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}
static double MsBetween(long long a, long long b) { return (double)(b - a) * 1000.0 / (double)freq; }

/* Takes what the hook has written since; 0 when the record ran ahead. */
static int Take(void) {
    for (; cursor != rec->claimed; ++cursor) {
        if (rec->claimed - cursor > PROBE_RECORD_EVENTS) return 0;
        const ProbeEvent* e = &rec->ev[cursor & (PROBE_RECORD_EVENTS - 1)];
        if (e->seq != cursor + 1) break; /* claimed, still being written */
        MemoryBarrier();
        /* Each probe run that set the record up may have left its hook in
         * the thread: the same message then comes once per hook, one right
         * after the other (milliseconds apart on a loaded machine), before
         * the program's handler makes any call. Taken once: every tick of
         * the program reads the cursor before its timer's next one. */
        if ((e->kind == PROBE_EV_TIMER || e->kind == PROBE_EV_MESSAGE) && nevs > 0 && evs[nevs - 1].kind == e->kind &&
            evs[nevs - 1].x == e->x && MsBetween(evs[nevs - 1].start, e->start) < 50.0)
            continue;
        if (nevs == capEvs) {
            capEvs = capEvs ? 2 * capEvs : 8192;
            evs = (Ev*)realloc(evs, (size_t)capEvs * sizeof *evs);
            if (!evs) {
                fprintf(stderr, "probe: out of memory\n");
                exit(70);
            }
        }
        Ev* v = &evs[nevs++];
        v->start = e->start;
        v->kind = e->kind;
        v->x = e->x;
        v->y = e->y;
        v->ok = e->ok;
    }
    return 1;
}

/* Each timer's ticks among EVS[FROM..]; the count of timers. */
static int Timers(long from, TimerSeen* t) {
    int n = 0;
    for (long i = from; i < nevs; ++i) {
        if (evs[i].kind != PROBE_EV_TIMER) continue;
        int k = 0;
        while (k < n && t[k].id != evs[i].x) ++k;
        if (k == n) {
            if (n == MAX_TIMERS) continue;
            t[n].id = evs[i].x;
            t[n].count = 0;
            t[n].minGap = 1e9;
            ++n;
        } else {
            const double gap = MsBetween(t[k].last, evs[i].start);
            if (gap < t[k].minGap) t[k].minGap = gap;
        }
        t[k].last = evs[i].start;
        ++t[k].count;
    }
    return n;
}

/* Until no fast timer has ticked for 300 ms (10 s at most). */
static int AwaitRest(void) {
    const long long begun = Clock();
    for (;;) {
        if (!Take()) {
            printf("fault: the record ran ahead of the probe\n");
            return 0;
        }
        long long lastFast = begun;
        long long lastTick[MAX_TIMERS];
        long ids[MAX_TIMERS];
        int n = 0;
        for (long i = 0; i < nevs; ++i) {
            if (evs[i].kind != PROBE_EV_TIMER) continue;
            int k = 0;
            while (k < n && ids[k] != evs[i].x) ++k;
            if (k == n && n < MAX_TIMERS) ids[n++] = evs[i].x;
            else if (k < n && MsBetween(lastTick[k], evs[i].start) < FAST_MS && evs[i].start > lastFast)
                lastFast = evs[i].start;
            if (k < n) lastTick[k] = evs[i].start;
        }
        if (MsBetween(lastFast, Clock()) >= 300) return 1;
        if (MsBetween(begun, Clock()) > 10000) {
            printf("fault: a fast timer still ticked 10 s on: the program did not rest\n");
            return 0;
        }
        Sleep(5);
    }
}

static int Quiet(DWORD ms) {
    if (!AwaitRest()) return 1;
    const long from = nevs;
    const long long until = Clock() + (long long)ms * freq / 1000;
    while (Clock() < until) {
        Sleep(5);
        if (!Take()) {
            printf("fault: the record ran ahead of the probe\n");
            return 1;
        }
    }
    TimerSeen t[MAX_TIMERS];
    const int n = Timers(from, t);
    int rc = 0;
    long inputs = 0, reads = 0;
    for (long i = from; i < nevs; ++i) {
        inputs += evs[i].kind == PROBE_EV_MESSAGE && evs[i].x == WM_INPUT;
        reads += evs[i].kind == PROBE_EV_GET;
    }
    for (int k = 0; k < n; ++k) {
        printf("timer %ld %ld %.0f\n", t[k].id, t[k].count, t[k].count > 1 ? t[k].minGap : 0.0);
        if (t[k].count > 1 && t[k].minGap < FAST_MS) {
            printf("fault: timer %ld ticked %ld times in %lu ms at rest, %.1f ms apart at the least\n", t[k].id,
                   t[k].count, (unsigned long)ms, t[k].minGap);
            rc = 1;
        }
    }
    printf("input %ld\nreads %ld\nquiet %lu\n", inputs, reads, (unsigned long)ms);
    return rc;
}

/* The record from EVS[FROM] on, as evidence, times from T0. */
static void Show(long from, long long t0) {
    static const char* kinds[] = {"?", "timer", "message", "read", "set"};
    long shown = 0;
    for (long i = from; i < nevs && shown < 40; ++i, ++shown)
        printf("fault:   %+.2f %s %ld %ld %ld\n", MsBetween(t0, evs[i].start),
               kinds[evs[i].kind >= 1 && evs[i].kind <= 4 ? evs[i].kind : 0], evs[i].x, evs[i].y, evs[i].ok);
}

static int AtPlace(long x, long y) {
    POINT p;
    return GetCursorPos(&p) && p.x == x && p.y == y;
}

static int Wake(long tx, long ty, DWORD ms) {
    if (!AwaitRest()) return 1;
    const long from = nevs;
    printf("ready\n");
    fflush(stdout);
    long input = -1;
    const long long give = Clock() + (long long)ms * freq / 1000;
    for (long i = from; input < 0; Sleep(1)) {
        if (!Take()) {
            printf("fault: the record ran ahead of the probe\n");
            return 1;
        }
        for (; i < nevs && input < 0; ++i)
            if (evs[i].kind == PROBE_EV_MESSAGE && evs[i].x == WM_INPUT) input = i;
        if (input < 0 && Clock() > give) {
            printf("fault: no WM_INPUT reached the program within %lu ms\n", (unsigned long)ms);
            Show(from, Clock());
            return 1;
        }
    }
    const long long t0 = evs[input].start;
    const long long until = Clock() + freq;
    /* The first move the program made after the WM_INPUT, and the WM_TIMER
     * of its tick. */
    long set = -1, tick = -1;
    for (long i = input; (set < 0 || !AtPlace(tx, ty)) && Clock() < until; Sleep(1)) {
        Take();
        for (; i < nevs && set < 0; ++i) {
            if (evs[i].kind == PROBE_EV_TIMER) tick = i;
            if (evs[i].kind == PROBE_EV_SET) set = i;
        }
    }
    if (!AtPlace(tx, ty) || set < 0 || tick < 0 || evs[set].x != tx || evs[set].y != ty) {
        printf("fault: after the WM_INPUT the program did not move the cursor to (%ld, %ld) within a second\n", tx,
               ty);
        Show(input, t0);
        return 1;
    }
    for (long i = input; i < tick; ++i) {
        if (evs[i].kind == PROBE_EV_TIMER && evs[i].x == evs[tick].x) {
            printf("fault: the cursor was moved by the timer's second tick after the WM_INPUT, not its first\n");
            Show(input, t0);
            return 1;
        }
    }
    printf("wake %.1f %.1f\n", MsBetween(t0, evs[tick].start), MsBetween(t0, evs[set].start));
    return 0;
}

static int Warp(long x, long y, long tx, long ty, DWORD ms) {
    if (!AwaitRest()) return 1;
    const long from = nevs;
    const long long t0 = Clock();
    if (!SetCursorPos(x, y)) {
        printf("fault: SetCursorPos(%ld, %ld) failed (%lu)\n", x, y, GetLastError());
        return 1;
    }
    const long long until = t0 + (long long)ms * freq / 1000;
    while (!AtPlace(tx, ty) && Clock() < until) Sleep(1);
    const long long t1 = Clock();
    Take();
    long inputs = 0;
    for (long i = from; i < nevs; ++i) inputs += evs[i].kind == PROBE_EV_MESSAGE && evs[i].x == WM_INPUT;
    if (!AtPlace(tx, ty)) {
        printf("fault: (%ld, %ld) set by another process was not moved to (%ld, %ld) within %lu ms\n", x, y, tx, ty,
               (unsigned long)ms);
        Show(from, t0);
        return 1;
    }
    printf("warp %.1f\ninput %ld\n", MsBetween(t0, t1), inputs);
    return 0;
}

int IsRestCheck(const char* cmd) {
    return strcmp(cmd, "quiet") == 0 || strcmp(cmd, "wake") == 0 || strcmp(cmd, "warp") == 0;
}

int RestCheck(ProbeRecord* record, int argc, char** argv) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    freq = f.QuadPart;
    rec = record;
    cursor = rec->claimed;
    const char* cmd = argv[0];
    int rc = 64;
    if (strcmp(cmd, "quiet") == 0 && argc == 2) rc = Quiet((DWORD)atol(argv[1]));
    else if (strcmp(cmd, "wake") == 0 && argc == 4) rc = Wake(atol(argv[1]), atol(argv[2]), (DWORD)atol(argv[3]));
    else if (strcmp(cmd, "warp") == 0 && argc == 6)
        rc = Warp(atol(argv[1]), atol(argv[2]), atol(argv[3]), atol(argv[4]), (DWORD)atol(argv[5]));
    if (rc == 64) fprintf(stderr, "probe: bad arguments to %s\n", cmd);
    fflush(stdout);
    return rc;
}
