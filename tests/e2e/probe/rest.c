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

#include "record.h"
#include "rest.h"

#define FAST_MS 500.0
#define MAX_TIMERS 16

typedef struct {
    long id, count;
    long long last;
    double minGap;
} TimerSeen;

/* Takes in what the hook has written since; 0 and the fault printed when
 * the record ran over. */
static int Take(void) {
    RecordDrain();
    if (!RecordOverran()) return 1;
    printf("fault: the record ran ahead of the probe\n");
    return 0;
}

/* Each timer's ticks among the events read from FROM on; the count of timers. */
static int Timers(long from, TimerSeen* t) {
    int n = 0;
    for (long i = from; i < nseen; ++i) {
        if (seen[i].kind != PROBE_EV_TIMER) continue;
        int k = 0;
        while (k < n && t[k].id != seen[i].x) ++k;
        if (k == n) {
            if (n == MAX_TIMERS) continue;
            t[n].id = seen[i].x;
            t[n].count = 0;
            t[n].minGap = 1e9;
            ++n;
        } else {
            const double gap = Span(t[k].last, seen[i].start);
            if (gap < t[k].minGap) t[k].minGap = gap;
        }
        t[k].last = seen[i].start;
        ++t[k].count;
    }
    return n;
}

/* Until no fast timer has ticked for 300 ms (10 s at most). */
static int AwaitRest(void) {
    const long long begun = Now();
    for (;;) {
        if (!Take()) return 0;
        long long lastFast = begun;
        long long lastTick[MAX_TIMERS];
        long ids[MAX_TIMERS];
        int n = 0;
        for (long i = 0; i < nseen; ++i) {
            if (seen[i].kind != PROBE_EV_TIMER) continue;
            int k = 0;
            while (k < n && ids[k] != seen[i].x) ++k;
            if (k == n && n < MAX_TIMERS) ids[n++] = seen[i].x;
            else if (k < n && Span(lastTick[k], seen[i].start) < FAST_MS && seen[i].start > lastFast)
                lastFast = seen[i].start;
            if (k < n) lastTick[k] = seen[i].start;
        }
        if (Span(lastFast, Now()) >= 300) return 1;
        if (Span(begun, Now()) > 10000) {
            printf("fault: a fast timer still ticked 10 s on: the program did not rest\n");
            return 0;
        }
        Sleep(5);
    }
}

static int Quiet(DWORD ms) {
    if (!AwaitRest()) return 1;
    const long from = nseen;
    const long long until = After(ms);
    while (Now() < until) {
        Sleep(5);
        if (!Take()) return 1;
    }
    TimerSeen t[MAX_TIMERS];
    const int n = Timers(from, t);
    int rc = 0;
    long inputs = 0, reads = 0;
    for (long i = from; i < nseen; ++i) {
        inputs += seen[i].kind == PROBE_EV_MESSAGE && seen[i].x == WM_INPUT;
        reads += seen[i].kind == PROBE_EV_GET;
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

/* The record from event FROM on, as evidence, times from T0. */
static void Show(long from, long long t0) {
    long shown = 0;
    for (long i = from; i < nseen && shown < 40; ++i, ++shown)
        printf("fault:   %+.2f %s %ld %ld %ld\n", Span(t0, seen[i].start),
               KindName(seen[i].kind), seen[i].x, seen[i].y, seen[i].ok);
}

static int AtPlace(long x, long y) {
    POINT p;
    return GetCursorPos(&p) && p.x == x && p.y == y;
}

static int Wake(long tx, long ty, DWORD ms) {
    if (!AwaitRest()) return 1;
    const long from = nseen;
    printf("ready\n");
    fflush(stdout);
    long input = -1;
    const long long give = After(ms);
    for (long i = from; input < 0; Sleep(1)) {
        if (!Take()) return 1;
        for (; i < nseen && input < 0; ++i)
            if (seen[i].kind == PROBE_EV_MESSAGE && seen[i].x == WM_INPUT) input = i;
        if (input < 0 && Now() > give) {
            printf("fault: no WM_INPUT reached the program within %lu ms\n", (unsigned long)ms);
            Show(from, Now());
            return 1;
        }
    }
    const long long t0 = seen[input].start;
    const long long until = After(1000);
    /* The first move the program made after the WM_INPUT, and the WM_TIMER
     * of its tick. */
    long set = -1, tick = -1;
    for (long i = input; (set < 0 || !AtPlace(tx, ty)) && Now() < until; Sleep(1)) {
        RecordDrain();
        for (; i < nseen && set < 0; ++i) {
            if (seen[i].kind == PROBE_EV_TIMER) tick = i;
            if (seen[i].kind == PROBE_EV_SET) set = i;
        }
    }
    if (!AtPlace(tx, ty) || set < 0 || tick < 0 || seen[set].x != tx || seen[set].y != ty) {
        printf("fault: after the WM_INPUT the program did not move the cursor to (%ld, %ld) within a second\n", tx,
               ty);
        Show(input, t0);
        return 1;
    }
    for (long i = input; i < tick; ++i) {
        if (seen[i].kind == PROBE_EV_TIMER && seen[i].x == seen[tick].x) {
            printf("fault: the cursor was moved by the timer's second tick after the WM_INPUT, not its first\n");
            Show(input, t0);
            return 1;
        }
    }
    printf("wake %.1f %.1f\n", Span(t0, seen[tick].start), Span(t0, seen[set].start));
    return 0;
}

static int Warp(long x, long y, long tx, long ty, DWORD ms) {
    if (!AwaitRest()) return 1;
    const long from = nseen;
    const long long t0 = Now();
    if (!SetCursorPos(x, y)) {
        printf("fault: SetCursorPos(%ld, %ld) failed (%lu)\n", x, y, GetLastError());
        return 1;
    }
    const long long until = t0 + (long long)ms * freq / 1000;
    while (!AtPlace(tx, ty) && Now() < until) Sleep(1);
    const long long t1 = Now();
    RecordDrain();
    long inputs = 0;
    for (long i = from; i < nseen; ++i) inputs += seen[i].kind == PROBE_EV_MESSAGE && seen[i].x == WM_INPUT;
    if (!AtPlace(tx, ty)) {
        printf("fault: (%ld, %ld) set by another process was not moved to (%ld, %ld) within %lu ms\n", x, y, tx, ty,
               (unsigned long)ms);
        Show(from, t0);
        return 1;
    }
    printf("warp %.1f\ninput %ld\n", Span(t0, t1), inputs);
    return 0;
}

int CmdQuiet(int n, char** a) {
    (void)n;
    return Quiet((DWORD)atol(a[0]));
}
int CmdWake(int n, char** a) {
    (void)n;
    return Wake(atol(a[0]), atol(a[1]), (DWORD)atol(a[2]));
}
int CmdWarp(int n, char** a) {
    (void)n;
    return Warp(atol(a[0]), atol(a[1]), atol(a[2]), atol(a[3]), (DWORD)atol(a[4]));
}
