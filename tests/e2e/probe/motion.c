/* The probe's moves of the cursor, judged against the program's own record
 * (probe_hook.c): every time here is QueryPerformanceCounter's, the clock
 * the hook stamps the program's timer messages and cursor calls with, so
 * that a check can tell a move that landed inside one of the program's
 * ticks (a race its rules allow) from a fault.
 *
 * Moves are X pointer moves, as a mouse makes them, by the X mover
 * (tests/e2e/xmover.c) whose FIFOs the folder in E2E_MOVER holds: each is
 * timed from the request to the answer that the X server has made it. Wine
 * learns of it when its desktop has read the X event, so a check's window
 * for a race runs from the request until the probe sees the cursor leave
 * the place it had.
 *
 * Exit codes: 0 the check held; 1 a fault (the X mover out of reach or
 * silent for 5 s included); 4 the check failed and the record shows the
 * race that explains it (the caller may try once more); 70 out of memory.
 * Before a command runs, probe.c's own: 2 no window of the program, 3 its
 * thread did not answer, 5 the record could not be set up. */
#define WIN32_LEAN_AND_MEAN
#define UNICODE
#include <windows.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "motion.h"
#include "record.h"

#define RACE 4

long long origin;

/* Milliseconds from ORIGIN (the command's move, once made). */
double Ms(long long t) { return Span(origin, t); }

POINT Pos(void) {
    POINT p = {LONG_MIN, LONG_MIN};
    GetCursorPos(&p);
    return p;
}
static int At(POINT p, long x, long y) { return p.x == x && p.y == y; }

/* A polling step: about a millisecond, reading the record meanwhile. */
void Step(void) {
    Sleep(1);
    RecordDrain();
}

/* Waits until the cursor has not moved for STILL ms (or LIMIT ms have
 * passed: then 0); *AT is where it was last. */
int Settle(DWORD still, DWORD limit, POINT* at) {
    const long long deadline = After(limit);
    POINT last = Pos();
    long long since = Now();
    while (Now() - since < (long long)still * freq / 1000) {
        if (Now() > deadline) {
            *at = last;
            return 0;
        }
        Step();
        POINT p = Pos();
        if (!At(p, last.x, last.y)) {
            last = p;
            since = Now();
        }
    }
    *at = last;
    return 1;
}

/* A tick whose calls spanned more than this read, stalled and set from a
 * stale read: a fault, not a race. A tick's calls take about a millisecond;
 * but the scheduler may stop the thread anywhere in them, and a move lands
 * in a tick mostly where it did (the probe moves in a pause of the ticks).
 * Measured here with bench/tick-spans.sh (2 cores): 0.6 ms median and 9.5 ms
 * the longest of 421 ticks with builds running, 1.0 ms and 27.6 ms of 418
 * beside two busy loops more. The bound is twice the longest. A shorter
 * stall on every tick is told by the median of the ticks (TicksQuick). */
#define SPAN_BOUND_MS 60.0

static void PrintCall(const char* lead, const ProbeEvent* e) {
    printf("%s%s (%ld, %ld)%s at %+.2f..%+.2f ms\n", lead, e->kind == PROBE_EV_GET ? "read" : "set", e->x, e->y,
           e->ok ? "" : " failed", Ms(e->start), Ms(e->end));
}

void PrintTick(const char* lead, const Tick* t) {
    printf("%s  a tick of the program's timer %ld, taken at %+.2f ms, its calls spanning %.2f ms:\n", lead,
           seen[t->timer].x, Ms(seen[t->timer].start), TickSpan(t));
    for (long i = t->first; i >= 0 && i <= t->last; ++i) {
        char lead2[32];
        sprintf(lead2, "%s    ", lead);
        PrintCall(lead2, &seen[i]);
    }
}

/* Whether tick T read (X, Y) and then set the cursor after T0: it acted on
 * the place from before the move. */
static int ActedOn(const Tick* t, long x, long y, long long t0) {
    int read = 0;
    for (long i = t->first; i >= 0 && i <= t->last; ++i) {
        if (seen[i].kind == PROBE_EV_GET && seen[i].ok && seen[i].x == x && seen[i].y == y) read = 1;
        if (read && seen[i].kind == PROBE_EV_SET && seen[i].end > t0) return 1;
    }
    return 0;
}

/* Whether a move made between T0 and T1 fell inside tick T: its first call
 * began before the move had ended and its last one ended after it began. */
static int Overlaps(const Tick* t, long long t0, long long t1) {
    return t->first >= 0 && seen[t->first].start < t1 && seen[t->last].end > t0;
}

/* A move from (FX, FY) made between T0 and T1 came out wrong: a race when
 * a tick that fell inside the move read (FX, FY) and set the cursor after
 * the move was asked, so that its move undid the probe's. Every tick that
 * fell inside the move is judged and printed (a tick of another timer that
 * only read hides nothing). A racing tick whose calls spanned more than
 * SPAN_BOUND_MS read, stalled and set from a stale read: a fault. RACE, 1
 * for a fault, or 0 when no tick fell inside the move (the caller's fault
 * then stands). */
static int RaceIn(long fx, long fy, long long t0, long long t1) {
    RecordDrain();
    long at = 0;
    Tick t;
    int races = 0, stalled = 0, inside = 0;
    double longest = 0;
    while (NextTick(&at, &t)) {
        if (!Overlaps(&t, t0, t1)) continue;
        ++inside;
        if (!ActedOn(&t, fx, fy, t0)) continue;
        if (TickSpan(&t) > longest) longest = TickSpan(&t);
        if (TickSpan(&t) > SPAN_BOUND_MS) ++stalled;
        else ++races;
    }
    if (inside == 0) return 0;
    const int race = races > 0 && stalled == 0;
    const char* lead = race ? "race:" : "fault:";
    printf("%s the move from (%ld, %ld) (asked at %+.2f ms, seen at %+.2f ms) fell inside %d tick(s); %d read the "
           "earlier place and moved the cursor after the move was asked, their calls spanning %.2f ms at the most "
           "(more than %.0f ms is a stall)\n",
           lead, fx, fy, Ms(t0), Ms(t1), inside, races + stalled, longest, SPAN_BOUND_MS);
    at = 0;
    while (NextTick(&at, &t))
        if (Overlaps(&t, t0, t1)) PrintTick(lead, &t);
    return race ? RACE : 1;
}

/* Every event of the record from FROM on, as evidence of a fault whose
 * cause lies before the tick that showed it (a look, a WM_INPUT or a tick
 * that stood aside): at most 150 lines. */
static void PrintRecordFrom(long long from) {
    RecordDrain();
    int n = 0;
    for (long i = 0; i < nseen; ++i) {
        const ProbeEvent* e = &seen[i];
        if (e->start < from) continue;
        if (++n > 150) {
            printf("fault:   ... and more\n");
            return;
        }
        if (e->kind == PROBE_EV_MESSAGE)
            printf("fault:   %+.2f message 0x%04lx\n", Ms(e->start), (unsigned long)e->x);
        else if (e->kind == PROBE_EV_TIMER)
            printf("fault:   %+.2f timer %ld\n", Ms(e->start), e->x);
        else
            printf("fault:   %+.2f %s %ld %ld%s ..%+.2f\n", Ms(e->start), KindName(e->kind), e->x, e->y,
                   e->ok ? "" : " failed", Ms(e->end));
    }
}

/* The program's moves of the cursor after T0, as evidence of a fault. */
void PrintSets(long long t0) {
    RecordDrain();
    int n = 0;
    for (long i = 0; i < nseen; ++i) {
        if (seen[i].kind != PROBE_EV_SET || seen[i].end <= t0) continue;
        if (++n <= 12) PrintCall("fault:   the program's ", &seen[i]);
    }
    if (n > 12) printf("fault:   ... %d moves in all\n", n);
    if (n == 0) printf("fault:   the record shows no move of the cursor by the program\n");
}

/* Waits for a gap between the program's ticks, so that a move rarely lands
 * inside one: the next WM_TIMER, then 2 ms without an event. Returns at
 * once when no timer runs (none within 150 ms). */
void WaitGap(void) {
    if (!RecordOpened()) return;
    const long long deadline = After(150);
    RecordDrain();
    long from = nseen;
    for (;;) {
        Step();
        long i;
        for (i = from; i < nseen && seen[i].kind != PROBE_EV_TIMER; ++i) {
        }
        if (i < nseen) break;
        from = nseen;
        if (Now() > deadline) return;
    }
    long long quiet = Now();
    long count = nseen;
    while (Now() - quiet < 2 * freq / 1000) {
        Step();
        if (nseen != count) {
            count = nseen;
            quiet = Now();
        }
    }
}

static HANDLE moverIn = INVALID_HANDLE_VALUE, moverOut = INVALID_HANDLE_VALUE;

/* Opens the X mover's FIFOs (it holds both ends open: no wait here). */
static int ConnectMover(void) {
    WCHAR dir[MAX_PATH], path[MAX_PATH + 16];
    DWORD n = GetEnvironmentVariableW(L"E2E_MOVER", dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        printf("fault: E2E_MOVER does not name the X mover's folder\n");
        return 0;
    }
    wsprintfW(path, L"%s\\request", dir);
    moverOut = CreateFileW(path, GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    wsprintfW(path, L"%s\\reply", dir);
    if (moverOut != INVALID_HANDLE_VALUE) moverIn = CreateFileW(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (moverIn == INVALID_HANDLE_VALUE) {
        printf("fault: cannot reach the X mover in %ls (%lu)\n", dir, GetLastError());
        return 0;
    }
    return 1;
}

/* One request to the X mover and the wait for its answer, on a thread of
 * its own, so that a mover that hangs costs the check its deadline only. */
typedef struct {
    char line[96], ok[64], error[64];
    int len, done; /* done: 1 its "ok", -1 its "error" or a broken pipe */
} MoverCall;

static DWORD WINAPI MoverRoundTrip(LPVOID p) {
    MoverCall* c = (MoverCall*)p;
    char answer[96];
    DWORD n;
    int got = 0;
    if (!WriteFile(moverOut, c->line, (DWORD)c->len, &n, NULL) || n != (DWORD)c->len) {
        c->done = -1;
        return 0;
    }
    for (;;) {
        if (!ReadFile(moverIn, answer + got, 1, &n, NULL) || n != 1) {
            c->done = -1;
            return 0;
        }
        if (answer[got] != '\n' && got < (int)sizeof answer - 2) {
            ++got;
            continue;
        }
        answer[got + 1] = 0;
        if (strcmp(answer, c->ok) == 0) {
            c->done = 1;
            return 0;
        }
        if (strcmp(answer, c->error) == 0) {
            c->done = -1;
            return 0;
        }
        got = 0; /* an answer to another client's request */
    }
}

/* One request of the X mover, WHAT ("X Y", "press N" or "release N"); T0
 * and T1 around it. Each request carries this process's id and a count,
 * and the answer names it. No answer within 5 s is a fault: the thread left
 * waiting goes with the process. */
static int MoverDo(const char* what, const char* deed, long long* t0, long long* t1) {
    static unsigned long count;
    static MoverCall c;
    const unsigned long pid = (unsigned long)GetCurrentProcessId();
    ++count;
    sprintf(c.ok, "ok %lu.%lu\n", pid, count);
    sprintf(c.error, "error %lu.%lu\n", pid, count);
    c.len = snprintf(c.line, sizeof c.line, "%lu.%lu %s\n", pid, count, what);
    c.done = 0;
    *t0 = Now();
    HANDLE thread = CreateThread(NULL, 0, MoverRoundTrip, &c, 0, NULL);
    const DWORD waited = thread ? WaitForSingleObject(thread, 5000) : WAIT_FAILED;
    *t1 = Now();
    if (waited != WAIT_OBJECT_0 || c.done != 1) {
        printf("fault: the X mover did not %s%s\n", deed,
               waited == WAIT_TIMEOUT ? " within 5 s" : c.done < 0 ? ": it answered with an error" : "");
        if (waited == WAIT_TIMEOUT) {
            fflush(stdout);
            ExitProcess(1); /* the waiting thread holds the pipe */
        }
        if (thread) CloseHandle(thread);
        return 0;
    }
    CloseHandle(thread);
    return 1;
}

/* Has the X mover put the pointer on (X, Y). */
int Move(long x, long y, long long* t0, long long* t1) {
    char what[48], deed[80];
    sprintf(what, "%ld %ld", x, y);
    sprintf(deed, "move the pointer to (%ld, %ld)", x, y);
    return MoverDo(what, deed, t0, t1);
}

int MoverButton(int button, int down, long long* t0, long long* t1) {
    char what[32], deed[48];
    sprintf(what, "%s %d", down ? "press" : "release", button);
    sprintf(deed, "%s button %d", down ? "press" : "release", button);
    return MoverDo(what, deed, t0, t1);
}

/* After a move from FROM made by T1: the time the cursor was first seen
 * elsewhere, waiting up to a second; *AT where. */
static long long Left(POINT from, POINT* at) {
    *at = Pos();
    const long long deadline = After(1000);
    while (At(*at, from.x, from.y) && Now() < deadline) {
        Step();
        *at = Pos();
    }
    return Now();
}

/* Holds while the cursor stays at (X, Y) for MS ms; 0 and *AT if it left. */
static int Hold(long x, long y, DWORD ms, POINT* at) {
    const long long until = After(ms);
    while (Now() < until) {
        POINT p = Pos();
        if (!At(p, x, y)) {
            *at = p;
            return 0;
        }
        Step();
    }
    return 1;
}

/* Until the program's thread takes a message that began after T (1.5 s at
 * most: the slowest timer ticks every second): the tick under way at T, if
 * any, has made all its calls by then. */
void AwaitNextMessage(long long t) {
    const long long until = Now() + freq * 3 / 2;
    for (long from = 0;; Sleep(1)) {
        Step();
        for (; from < nseen; ++from)
            if ((seen[from].kind == PROBE_EV_TIMER || seen[from].kind == PROBE_EV_MESSAGE) && seen[from].start > t)
                return;
        if (Now() >= until) return;
    }
}

/* Judges a move from (FX, FY) made between T0 and T1 that did not end as it
 * should, once the tick under way has made all its calls: RACE only where
 * the record shows a tick that acted on the earlier place. */
static int Judge(long fx, long fy, long long t0, long long t1) {
    AwaitNextMessage(Now());
    const int rc = RaceIn(fx, fy, t0, t1);
    if (rc == RACE) return RACE;
    PrintSets(t0);
    return 1;
}

/* rest X Y [MS]: puts the cursor on (X, Y), where no running effect moves
 * it, and requires it to stay there MS ms (default 300). */
int Rest(long x, long y, DWORD ms) {
    POINT from = Pos(), at = from;
    long long t0, t1;
    WaitGap();
    if (!Move(x, y, &t0, &t1)) return 1;
    origin = t0;
    const long long tSeen = At(from, x, y) ? t1 : Left(from, &at);
    if (At(at, x, y) && Hold(x, y, ms, &at)) {
        printf("rest %ld %ld\n", x, y);
        return 0;
    }
    printf("fault: the cursor put on (%ld, %ld) from (%ld, %ld) moved to (%ld, %ld) after %.1f ms\n", x, y, from.x,
           from.y, at.x, at.y, Ms(Now()));
    return Judge(from.x, from.y, t0, tSeen);
}

/* The program's first move of the cursor that ended after T to a place
 * other than (X, Y), or NULL: one that ended later than the read that saw
 * the cursor on (X, Y) moved it away from there, even within the tick that
 * had put it there. */
static const ProbeEvent* SetElsewhere(long long t, long x, long y) {
    RecordDrain();
    for (long i = 0; i < nseen; ++i)
        if (seen[i].kind == PROBE_EV_SET && seen[i].end > t && (seen[i].x != x || seen[i].y != y)) return &seen[i];
    return NULL;
}

/* The first tick after T0 of the timer that made the wrap's first move
 * whose reads, up to its first move, all saw the edge (FX, FY) must have
 * made the wrap: a later one came a tick late. 1 if so; else 0 with the
 * fault printed. */
static int WrapOnTime(long fx, long fy, long long t0) {
    RecordDrain();
    long at = 0, timer = -1;
    Tick t;
    while (timer < 0 && NextTick(&at, &t))
        if (seen[t.timer].start > t0 && TickHasSet(&t)) timer = seen[t.timer].x;
    if (timer < 0) {
        printf("fault: the record shows no move of the cursor by the program after (%ld, %ld) was reached\n", fx, fy);
        return 0;
    }
    at = 0;
    while (NextTick(&at, &t)) {
        if (seen[t.timer].start <= t0 || seen[t.timer].x != timer || t.first < 0) continue;
        int reads = 0, edge = 1, set = 0;
        for (long i = t.first; i <= t.last && !set; ++i) {
            if (seen[i].kind == PROBE_EV_SET) set = 1;
            else if (++reads, !seen[i].ok || seen[i].x != fx || seen[i].y != fy) edge = 0;
        }
        if (!edge || reads == 0) continue;
        if (set) return 1;
        printf("fault: the tick at %+.2f ms read the edge (%ld, %ld) in each of its %d reads and did not wrap it\n",
               Ms(seen[t.timer].start), fx, fy, reads);
        PrintTick("fault:", &t);
        return 0;
    }
    return 1;
}

/* Whether P is a place the cursor had just before one of the program's
 * warps between T0 and the landing T1: the one the move put it on,
 * (FX, FY), or one the program set on the way (a corner wraps in two). */
static int WarpedFrom(POINT p, long fx, long fy, long long t0, long long t1) {
    if (At(p, fx, fy)) return 1;
    RecordDrain();
    for (long i = 0; i < nseen; ++i)
        if (seen[i].kind == PROBE_EV_SET && seen[i].end > t0 && seen[i].start < t1 && At(p, seen[i].x, seen[i].y))
            return 1;
    return 0;
}

/* wrap FX FY TX TY MS RX RY: after a rest on (RX, RY), the cursor put on
 * (FX, FY) must come to (TX, TY) within MS ms and stay there 300 ms. */
static int Wrap(long fx, long fy, long tx, long ty, DWORD within, long rx, long ry) {
    int rc = Rest(rx, ry, 300);
    if (rc != 0) return rc;
    long long t0, t1;
    POINT at;
    const POINT from = Pos();
    WaitGap();
    if (!Move(fx, fy, &t0, &t1)) return 1;
    origin = t0;
    const long long tSeen = Left(from, &at);
    const long long deadline = After(within);
    long long tLanded = Now();
    while (!At(at = Pos(), tx, ty) && Now() < deadline) {
        Step();
        tLanded = Now();
    }
    if (!At(at, tx, ty)) {
        printf("fault: (%ld, %ld) went to (%ld, %ld), not (%ld, %ld), within %lu ms\n", fx, fy, at.x, at.y, tx, ty,
               (unsigned long)within);
        return Judge(rx, ry, t0, tSeen);
    }
    const double landed = Ms(tLanded);
    /* It must stay 300 ms. Under Wine a warp by the program can come back
     * as the place from before it (Wine's desktop forwards the X pointer's
     * crossing at the warp): the cursor is then back where it was before a
     * warp, with no move by the program, and the next tick wraps it again.
     * Such a visit is logged; any other, or a move by the program after the
     * landing elsewhere than the target, fails. */
    const long long until = After(2000);
    long long since = Now();
    int echoes = 0;
    while (Now() - since < 300 * freq / 1000) {
        if (Now() > until) {
            printf("fault: (%ld, %ld) did not stay at (%ld, %ld) for 300 ms within 2 s\n", fx, fy, tx, ty);
            PrintSets(t0);
            return 1;
        }
        Step();
        at = Pos();
        if (At(at, tx, ty)) continue;
        const ProbeEvent* moved = SetElsewhere(tLanded, tx, ty);
        if (moved) {
            printf("fault: (%ld, %ld) came to (%ld, %ld) at %.1f ms and the program moved it to (%ld, %ld) at %+.2f ms\n",
                   fx, fy, tx, ty, landed, moved->x, moved->y, Ms(moved->start));
            return 1;
        }
        if (!WarpedFrom(at, fx, fy, t0, tLanded)) {
            printf("fault: (%ld, %ld) came to (%ld, %ld) at %.1f ms and left it for (%ld, %ld) at %.1f ms\n", fx, fy,
                   tx, ty, landed, at.x, at.y, Ms(Now()));
            return Judge(rx, ry, t0, tSeen);
        }
        printf("echo: at %.1f ms the cursor was back on (%ld, %ld), a place it had before a warp of the program\n",
               Ms(Now()), at.x, at.y);
        ++echoes;
        while (!At(at = Pos(), tx, ty) && Now() < until) Step();
        since = Now();
    }
    AwaitNextMessage(Now());
    const ProbeEvent* moved = SetElsewhere(tLanded, tx, ty);
    if (moved) {
        printf("fault: the program moved the cursor on to (%ld, %ld) at %+.2f ms\n", moved->x, moved->y,
               Ms(moved->start));
        return 1;
    }
    if (!WrapOnTime(fx, fy, t0)) return 1;
    printf("wrap %ld %ld %ld %ld %.1f %d\n", fx, fy, tx, ty, landed, echoes);
    return 0;
}

/* The desktop as Windows shows it now: the glide's edges. */
static RECT monitors[32];
static int nmonitors;

static BOOL CALLBACK AddMonitor(HMONITOR m, HDC dc, LPRECT clip, LPARAM lp) {
    (void)dc;
    (void)clip;
    (void)lp;
    MONITORINFO mi;
    mi.cbSize = sizeof mi;
    if (nmonitors < 32 && GetMonitorInfoW(m, &mi)) monitors[nmonitors++] = mi.rcMonitor;
    return TRUE;
}

static int OnDesktop(long x, long y) {
    for (int i = 0; i < nmonitors; ++i)
        if (x >= monitors[i].left && x < monitors[i].right && y >= monitors[i].top && y < monitors[i].bottom) return 1;
    return 0;
}

/* The inertia's glide as its rule makes it, tick by tick, from the reads
 * the tick itself made: so the judgement holds whatever moved the cursor
 * between or inside ticks, and whatever the machine's load did to their
 * timing. Velocities in tenths of a pixel per tick. */
typedef struct {
    long prevX, prevY, vx, vy;
} Glide;

static long Damp(long v) { return (long)((long long)v * 90 / 100); }

/* Whether tick T of the inertia made the move its reads call for; prints
 * the fault if not. The tick's reads, in order: X and Y of the movement,
 * X and Y of the first edge test, X of the second and Y of the third when
 * the earlier one found no edge, Y and X of the target; the move; X and Y
 * of where it landed. A failed read ends the tick there. */
static int GlideTick(Glide* g, const Tick* t) {
    POINT b[8];
    int nb = 0, failed = 0;
    long set = -1, i;
    for (i = t->first; i <= t->last && set < 0 && !failed; ++i) {
        if (seen[i].kind == PROBE_EV_SET) set = i;
        else if (!seen[i].ok) failed = 1;
        else if (nb < 8) {
            b[nb].x = seen[i].x;
            b[nb++].y = seen[i].y;
        } else {
            nb = 9;
        }
    }
    if (failed) {
        if (set < 0 && i > t->last) return 1; /* no move, nothing learnt */
        printf("fault: the inertia's tick at %+.2f ms moved the cursor after a failed read\n", Ms(seen[t->timer].start));
        return 0;
    }
    int want = 6, edge = 0;
    if (nb >= 4) {
        const long x3 = b[2].x, y4 = b[3].y;
        edge = !OnDesktop(x3, y4) || !OnDesktop(x3 - 1, y4) || !OnDesktop(x3, y4 - 1);
        if (!edge && nb >= 5) {
            ++want;
            const long x5 = b[4].x;
            edge = !OnDesktop(x5, y4) || !OnDesktop(x5 + 1, y4);
            if (!edge && nb >= 6) {
                ++want;
                const long y6 = b[5].y;
                edge = !OnDesktop(x5, y6) || !OnDesktop(x5, y6 + 1);
            }
        }
    }
    if (set < 0 || nb != want) {
        printf("fault: the inertia's tick at %+.2f ms made %d reads before %s; its rule makes %d\n",
               Ms(seen[t->timer].start), nb > 8 ? 9 : nb, set < 0 ? "no move" : "its move", want);
        PrintTick("fault:", t);
        return 0;
    }
    long vx = edge ? 0 : g->vx, vy = edge ? 0 : g->vy;
    vx = Damp(vx + b[0].x - g->prevX);
    vy = Damp(vy + b[1].y - g->prevY);
    const long tx = b[nb - 1].x + vx / 10, ty = b[nb - 2].y + vy / 10;
    if (seen[set].x != tx || seen[set].y != ty) {
        printf("fault: the inertia's tick at %+.2f ms moved the cursor to (%ld, %ld), not to (%ld, %ld) as its reads "
               "call for (velocity %ld, %ld)\n",
               Ms(seen[t->timer].start), seen[set].x, seen[set].y, tx, ty, vx, vy);
        PrintTick("fault:", t);
        return 0;
    }
    g->vx = vx;
    g->vy = vy;
    g->prevX = tx;
    g->prevY = ty;
    /* Where it landed, as far as the reads after the move got. */
    if (set + 1 <= t->last && seen[set + 1].ok) {
        g->prevX = seen[set + 1].x;
        if (set + 2 <= t->last && seen[set + 2].ok) g->prevY = seen[set + 2].y;
    }
    return 1;
}

/* Classifies each change of place between the program's consecutive reads
 * after T0: the push's landing on P1 (once), a place the program's own move
 * before it had set, or one of the program's moves sent back by Wine (the
 * place just before one of its moves: an echo, counted in *ECHOES and
 * printed). 0 and the fault printed for any other. */
static int Changes(long long t0, POINT p0, POINT p1, int* echoes) {
    POINT cur = p0;
    int pushed = 0, offDesktop = 0;
    *echoes = 0;
    for (long i = 0; i < nseen; ++i) {
        const ProbeEvent* e = &seen[i];
        if (!e->ok || (e->kind != PROBE_EV_GET && e->kind != PROBE_EV_SET)) continue;
        if (e->kind == PROBE_EV_SET) {
            /* A target off the desktop lands where Windows confines it. */
            offDesktop = !OnDesktop(e->x, e->y);
            cur.x = e->x;
            cur.y = e->y;
            continue;
        }
        if (e->end <= t0) {
            cur.x = e->x;
            cur.y = e->y;
            continue;
        }
        if (At(cur, e->x, e->y) || offDesktop) {
            cur.x = e->x;
            cur.y = e->y;
            offDesktop = 0;
            continue;
        }
        if (!pushed && e->x == p1.x && e->y == p1.y) {
            pushed = 1;
        } else {
            int echo = 0;
            /* The place a read showed just before one of the program's moves. */
            for (long j = i - 1; j > 0 && !echo; --j)
                if (seen[j].kind == PROBE_EV_SET && seen[j].end > t0) {
                    long k = j - 1;
                    while (k >= 0 && seen[k].kind != PROBE_EV_GET) --k;
                    echo = k >= 0 && seen[k].ok && seen[k].x == e->x && seen[k].y == e->y &&
                           (seen[j].x != e->x || seen[j].y != e->y);
                }
            if (!echo) {
                printf("fault: the program read (%ld, %ld) at %+.2f ms where the cursor had been at (%ld, %ld): "
                       "neither the push nor a move of the program's sent back\n",
                       e->x, e->y, Ms(e->start), cur.x, cur.y);
                return 0;
            }
            printf("echo: the program read (%ld, %ld) at %+.2f ms, the place before one of its moves, not (%ld, %ld)\n",
                   e->x, e->y, Ms(e->start), cur.x, cur.y);
            ++*echoes;
        }
        cur.x = e->x;
        cur.y = e->y;
        offDesktop = 0;
    }
    return 1;
}

static int CompareMs(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static double Median(double* v, int n) {
    qsort(v, (size_t)n, sizeof *v, CompareMs);
    return n ? v[n / 2] : 0;
}

/* A program that stalls between a tick's last read and its move moves the
 * cursor from a stale read: a move of the hand landing in the stall is
 * undone, one landing after it is not seen at all. Under load the scheduler
 * stops the thread anywhere among a tick's eleven calls, seldom just there;
 * so the median, over the inertia's ticks from index FROM on, of the gap
 * from the last read to the move stays well under a millisecond on a loaded
 * machine, where a stall puts its whole length into every tick's. */
#define STALL_BOUND_MS 15.0

static int TicksQuick(long from) {
    static double gaps[4096];
    int n = 0;
    long at = from;
    Tick t;
    while (NextTick(&at, &t) && n < 4096)
        for (long i = t.first + 1; t.first >= 0 && i <= t.last; ++i)
            if (seen[i].kind == PROBE_EV_SET) {
                gaps[n++] = Span(seen[i - 1].end, seen[i].start);
                break;
            }
    if (n < 5) return 1; /* too few for a median */
    const double median = Median(gaps, n);
    printf("gaps: the inertia's %d ticks moved the cursor %.3f ms after their last read at the median\n", n, median);
    if (median <= STALL_BOUND_MS) return 1;
    printf("fault: the inertia's %d ticks moved the cursor %.2f ms after their last read at the median (more than "
           "%.0f ms is a stall)\n",
           n, median, STALL_BOUND_MS);
    return 0;
}

/* Judges the inertia's every tick from the last one before T0 on by its
 * rule; the cursor rested 700 ms on P0 before, so that tick left no
 * velocity.
 * 1 when they hold or the inertia is off (no tick moved the cursor). */
static int GlideHolds(long long t0, POINT p0, int* ticks) {
    long at = 0;
    Tick t;
    long start = -1;
    *ticks = 0;
    while (NextTick(&at, &t))
        if (TickHasSet(&t) && seen[t.last].end <= t0) start = t.timer;
    at = 0;
    int any = 0;
    long timer = -1; /* the inertia's, whose ticks set the cursor after the push */
    while (NextTick(&at, &t))
        if (TickHasSet(&t) && seen[t.timer].start > t0) {
            any = 1;
            if (timer < 0) timer = seen[t.timer].x;
        }
    if (!any) return 1;
    /* A resting inertia takes no ticks: it stopped with no velocity where
     * the cursor rested. */
    Glide g = {p0.x, p0.y, 0, 0};
    int first = start >= 0;
    at = first ? start : 0;
    if (!TicksQuick(at)) return 0;
    while (NextTick(&at, &t)) {
        /* A tick of the inertia's that read the cursor after the push and set
         * nothing stood aside, which ends any glide: a race where Wine showed
         * it a state (a button its server still holds down after the hand let
         * go), a fault where it showed none. */
        if (!first && !TickHasSet(&t) && t.first >= 0 && seen[t.first].ok && seen[t.timer].x == timer &&
            seen[t.timer].start > t0 && at < nseen /* a later message: the tick is over */) {
            const ProbeEvent* state = TickStateShown(&t);
            static const char* const names[] = {"?", "a button held", "the cursor hidden",
                                                "the cursor confined", "a window covering its monitor"};
            const char* lead = state ? "race:" : "fault:";
            printf("%s the inertia's tick at %+.2f ms stood aside after the push, Wine showing it %s\n", lead,
                   Ms(seen[t.timer].start), state ? names[state->x >= 1 && state->x <= 4 ? state->x : 0] : "no state");
            PrintTick(lead, &t);
            return state ? RACE : 0;
        }
        if (!TickHasSet(&t) && !(t.first >= 0 && !seen[t.first].ok)) continue;
        if (first) {
            /* Only where it left the cursor. */
            long set = t.first;
            while (seen[set].kind != PROBE_EV_SET) ++set;
            g.prevX = set + 1 <= t.last && seen[set + 1].ok ? seen[set + 1].x : seen[set].x;
            g.prevY = set + 2 <= t.last && seen[set + 2].ok ? seen[set + 2].y : seen[set].y;
            first = 0;
            continue;
        }
        ++*ticks;
        if (!GlideTick(&g, &t)) return 0;
    }
    return 1;
}

/* A push that only the look saw: at rest, a tick of another timer than the
 * inertia's read the pushed place P1 after T0, no raw input report
 * (WM_INPUT) reached the program before the inertia's first tick after the
 * push, and that tick set the cursor where it read it. The program's rule
 * takes a move that makes no raw input for another program's, no push, and
 * under Wine the report of a move the X mover made now and then never comes
 * (on Windows the hand's every move makes one). 1, printed as a race, if so. */
static int LookSawPushFirst(long long t0, POINT p1) {
    RecordDrain();
    long at = 0, inertia = -1;
    Tick t, first;
    while (inertia < 0 && NextTick(&at, &t))
        if (seen[t.timer].start > t0 && TickHasSet(&t)) {
            inertia = seen[t.timer].x;
            first = t;
        }
    if (inertia < 0) return 0;
    const long long tick = seen[first.timer].start;
    long set = first.first;
    while (seen[set].kind != PROBE_EV_SET) ++set;
    if (set == first.first || seen[set - 1].x != seen[set].x || seen[set - 1].y != seen[set].y) return 0;
    double looked = -1;
    at = 0;
    while (looked < 0 && NextTick(&at, &t)) {
        if (seen[t.timer].start <= t0 || seen[t.timer].start >= tick || seen[t.timer].x == inertia) continue;
        for (long i = t.first; looked < 0 && i >= 0 && i <= t.last; ++i)
            if (seen[i].kind == PROBE_EV_GET && seen[i].ok && seen[i].x == p1.x && seen[i].y == p1.y)
                looked = Ms(seen[i].start);
    }
    if (looked < 0) return 0;
    for (long i = 0; i < nseen; ++i)
        if (seen[i].kind == PROBE_EV_MESSAGE && seen[i].x == WM_INPUT && seen[i].start > t0 && seen[i].start < tick)
            return 0;
    printf("race: the look read the pushed place (%ld, %ld) at %+.2f ms and no raw input report reached the program "
           "before the inertia's tick at %+.2f ms, which started afresh from there: a move only the look sees is no "
           "push\n",
           p1.x, p1.y, looked, Ms(tick));
    PrintTick("race:", &first);
    return 1;
}

/* push DX GLIDE [SPAN]: once the cursor has rested 700 ms (any glide's
 * velocity run out), moves it DX px to the right and follows it up to SPAN
 * ms (default 3000) until it has rested 500 ms. Prints "track MS X Y" per
 * place it took (MS from the push) and "push X0 Y0 X1 Y1". Each of the
 * inertia's ticks must move the cursor as its rule makes it from what the
 * tick read, and the cursor come to rest GLIDE px beyond the push on the
 * same row, unless the record shows a race the rule allows or a move of the
 * program's that Wine sent back.
 * vpush DY GLIDE [SPAN]: the same down a column, DY px down. */
static int Push(long dx, long dy, long glide, DWORD span) {
    POINT p0, at;
    if (!Settle(700, 20000, &p0)) {
        printf("fault: the cursor did not rest 700 ms within 20 s: it is at (%ld, %ld)\n", p0.x, p0.y);
        return 1;
    }
    nmonitors = 0;
    EnumDisplayMonitors(NULL, NULL, AddMonitor, 0);
    long long t0, t1;
    WaitGap();
    if (!Move(p0.x + dx, p0.y + dy, &t0, &t1)) return 1;
    origin = t0;
    const long long tSeen = Left(p0, &at);
    const long long deadline = After(span);
    POINT last = at;
    double lastMove = Ms(tSeen);
    printf("track %.0f %ld %ld\n", lastMove, last.x, last.y);
    while (Now() < deadline && Ms(Now()) - lastMove < 500) {
        Step();
        at = Pos();
        if (!At(at, last.x, last.y)) {
            last = at;
            lastMove = Ms(Now());
            printf("track %.0f %ld %ld\n", lastMove, at.x, at.y);
        }
    }
    printf("push %ld %ld %ld %ld\n", p0.x, p0.y, last.x, last.y);
    if (Ms(Now()) - lastMove < 500) {
        printf("fault: the cursor still moved %.0f ms after the push\n", lastMove);
        return 1;
    }
    AwaitNextMessage(Now());
    const POINT p1 = {p0.x + dx, p0.y + dy};
    int echoes, ticks;
    const int holds = GlideHolds(t0, p0, &ticks);
    if (holds == RACE || (!holds && LookSawPushFirst(t0, p1))) return RACE;
    if (!holds || !Changes(t0, p0, p1, &echoes)) {
        PrintSets(t0);
        printf("fault: the record from 1.2 s before the push:\n");
        PrintRecordFrom(t0 - freq * 6 / 5);
        return 1;
    }
    const long wantX = p1.x + (dx != 0 ? glide : 0), wantY = p1.y + (dx != 0 ? 0 : glide);
    if (At(last, wantX, wantY)) return 0;
    if (echoes) {
        printf("echo: the glide of %d ticks held its rule from the place Wine sent back, and came to rest at (%ld, %ld)\n",
               ticks, last.x, last.y);
        return 0;
    }
    printf("fault: a push of %ld px from (%ld, %ld) came to rest at (%ld, %ld), not (%ld, %ld)\n", dx != 0 ? dx : dy,
           p0.x, p0.y, last.x, last.y, wantX, wantY);
    const int rc = RaceIn(p0.x, p0.y, t0, tSeen);
    if (rc == RACE) return RACE;
    PrintSets(t0);
    return 1;
}

/* creep X Y SLACK [STEP]: brings the cursor to rest within SLACK px of
 * (X, Y) in steps of at most STEP px (default 6), 30 ms apart, so that the
 * inertia effect gathers little velocity; with 1 px steps no more than a few
 * pixels of glide. */
static int Creep(long tx, long ty, long slack, long max) {
    POINT p = Pos();
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 200; ++i) {
            p = Pos();
            long dx = tx - p.x, dy = ty - p.y;
            if (dx == 0 && dy == 0) break;
            long s = (labs(dx) > labs(dy) ? labs(dx) : labs(dy)) / 4;
            if (s < 1) s = 1;
            if (s > max) s = max;
            if (dx > s) dx = s;
            if (dx < -s) dx = -s;
            if (dy > s) dy = s;
            if (dy < -s) dy = -s;
            long long t0, t1;
            if (!Move(p.x + dx, p.y + dy, &t0, &t1)) return 1;
            Sleep(30);
        }
        if (!Settle(600, 20000, &p)) {
            printf("fault: the cursor did not rest 600 ms within 20 s: it is at (%ld, %ld)\n", p.x, p.y);
            return 1;
        }
        if (labs(p.x - tx) <= slack && labs(p.y - ty) <= slack) {
            printf("at %ld %ld\n", p.x, p.y);
            return 0;
        }
    }
    printf("fault: the cursor did not come to rest within %ld px of (%ld, %ld): it is at (%ld, %ld)\n", slack, tx, ty,
           p.x, p.y);
    return 1;
}

/* stroke N DX DY [GAP]: N moves of (DX, DY), GAP ms apart (default 30), as
 * a hand makes them. */
static int Stroke(long n, long dx, long dy, DWORD gap) {
    for (long i = 0; i < n; ++i) {
        POINT p = Pos();
        long long t0, t1;
        if (!Move(p.x + dx, p.y + dy, &t0, &t1)) return 1;
        Sleep(gap);
    }
    return 0;
}

/* reach X Y MS [HOLD]: the cursor must come to (X, Y) within MS ms and then
 * stay there HOLD ms (default 0). */
static int Reach(long x, long y, DWORD within, DWORD hold) {
    origin = Now();
    const long long deadline = After(within);
    POINT at;
    while (!At(at = Pos(), x, y) && Now() < deadline) Step();
    if (!At(at, x, y)) {
        printf("fault: the cursor did not come to (%ld, %ld) within %lu ms: it is at (%ld, %ld)\n", x, y,
               (unsigned long)within, at.x, at.y);
        PrintSets(origin);
        return 1;
    }
    if (!Hold(x, y, hold, &at)) {
        printf("fault: the cursor came to (%ld, %ld) and left it for (%ld, %ld)\n", x, y, at.x, at.y);
        PrintSets(origin);
        return 1;
    }
    printf("at %ld %ld\n", x, y);
    return 0;
}

/* record MS: prints the program's record for MS ms, one event a line, as
 * "MS KIND X Y OK END-MS" (KIND timer, message, read or set), to see what it
 * did. */
static int Dump(DWORD ms) {
    const long long until = After(ms);
    while (Now() < until) Step();
    for (long i = 0; i < nseen; ++i) {
        const ProbeEvent* e = &seen[i];
        printf("%.3f %s %ld %ld %ld %.3f\n", Ms(e->start), KindName(e->kind), e->x,
               e->y, e->ok, Ms(e->end));
    }
    return 0;
}

/* The commands, for probe.c's table: A holds N arguments, as many as the
 * table allows. */
static long Arg(int n, char** a, int i, long def) { return i < n ? atol(a[i]) : def; }

int CmdRest(int n, char** a) { return Rest(atol(a[0]), atol(a[1]), (DWORD)Arg(n, a, 2, 300)); }
int CmdWrap(int n, char** a) {
    (void)n;
    return Wrap(atol(a[0]), atol(a[1]), atol(a[2]), atol(a[3]), (DWORD)atol(a[4]), atol(a[5]), atol(a[6]));
}
int CmdPush(int n, char** a) { return Push(atol(a[0]), 0, atol(a[1]), (DWORD)Arg(n, a, 2, 3000)); }
int CmdVPush(int n, char** a) { return Push(0, atol(a[0]), atol(a[1]), (DWORD)Arg(n, a, 2, 3000)); }
int CmdCreep(int n, char** a) { return Creep(atol(a[0]), atol(a[1]), atol(a[2]), Arg(n, a, 3, 6)); }
int CmdSettle(int n, char** a) {
    POINT p;
    const long ms = Arg(n, a, 0, 500);
    const int rc = Settle((DWORD)ms, 20000, &p) ? 0 : 1;
    if (rc) printf("fault: the cursor did not rest %ld ms within 20 s: ", ms);
    printf("%ld %ld\n", p.x, p.y);
    return rc;
}
int CmdStroke(int n, char** a) { return Stroke(atol(a[0]), atol(a[1]), atol(a[2]), (DWORD)Arg(n, a, 3, 30)); }
int CmdMove(int n, char** a) {
    (void)n;
    long long t0, t1;
    return Move(atol(a[0]), atol(a[1]), &t0, &t1) ? 0 : 1;
}
int CmdReach(int n, char** a) { return Reach(atol(a[0]), atol(a[1]), (DWORD)atol(a[2]), (DWORD)Arg(n, a, 3, 0)); }
int CmdRecord(int n, char** a) {
    (void)n;
    return Dump((DWORD)atol(a[0]));
}

/* Whether Wine shows any mouse button down, to every process. */
static int ButtonDown(void) {
    static const int vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
    for (int i = 0; i < 5; ++i)
        if (GetAsyncKeyState(vks[i]) & 0x8000) return 1;
    return 0;
}

int MotionBegin(ProbeRecord* record, int mover) {
    RecordOpen(record);
    origin = Now();
    if (!mover) return 1;
    /* A check of the effects starts with the hand off the buttons. Under
     * Wine a button can stay down in the server's key state a while after
     * a click on a menu, and the effects stand aside while it does. */
    if (record && ButtonDown()) {
        const long long deadline = After(5000);
        while (ButtonDown() && Now() < deadline) Step();
        printf("wait: Wine showed a mouse button down for %.0f ms before the check%s\n", Ms(Now()),
               ButtonDown() ? ", and still does" : "");
        origin = Now();
    }
    return ConnectMover();
}

/* A check judged from a record that lost events neither passes nor counts
 * as a race: what it missed may have been the fault. */
int MotionEnd(int rc) {
    if (RecordOverran()) {
        printf("fault: the record overran: the probe read too slowly to judge\n");
        if (rc == 0 || rc == RACE) rc = 1;
    }
    fflush(stdout);
    return rc;
}
