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

#define RACE 4

static ProbeRecord* rec;
static long next;           /* the first event not yet read */
static ProbeEvent* seen;    /* every event read since the command began */
static long nseen, capSeen;
static int overran;
static long long freq, origin;

static long long Now(void) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

/* Milliseconds from ORIGIN (the command's move, once made). */
static double Ms(long long t) { return (double)(t - origin) * 1000.0 / (double)freq; }
static long long After(double ms) { return Now() + (long long)(ms * (double)freq / 1000.0); }

static void Drain(void) {
    if (!rec) return;
    while (next != rec->claimed) {
        if (rec->claimed - next > PROBE_RECORD_EVENTS) {
            overran = 1;
            next = rec->claimed;
            return;
        }
        const ProbeEvent* e = &rec->ev[next & (PROBE_RECORD_EVENTS - 1)];
        if (e->seq != next + 1) return; /* claimed, not yet written */
        MemoryBarrier();
        if (nseen == capSeen) {
            capSeen = capSeen ? capSeen * 2 : 4096;
            seen = (ProbeEvent*)realloc(seen, (size_t)capSeen * sizeof *seen);
            if (!seen) {
                fprintf(stderr, "probe: out of memory\n");
                exit(70);
            }
        }
        seen[nseen++] = *e;
        ++next;
    }
}

static POINT Pos(void) {
    POINT p = {LONG_MIN, LONG_MIN};
    GetCursorPos(&p);
    return p;
}
static int At(POINT p, long x, long y) { return p.x == x && p.y == y; }

/* A polling step: about a millisecond, reading the record meanwhile. */
static void Step(void) {
    Sleep(1);
    Drain();
}

/* Waits until the cursor has not moved for STILL ms (or LIMIT ms have
 * passed: then 0); *AT is where it was last. */
static int Settle(DWORD still, DWORD limit, POINT* at) {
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

/* A tick: a WM_TIMER the program's thread took and the cursor calls it made
 * before the thread took its next message. */
typedef struct {
    long timer, first, last; /* indexes into seen; first < 0: no call */
} Tick;

/* The tick into which a move made between T0 and T1 fell: the tick's first
 * cursor call began before the move had ended and its last one ended after
 * the move began. 1 and *T, or 0. */
static int Straddle(long long t0, long long t1, Tick* t) {
    Drain();
    Tick cur = {-1, -1, -1};
    for (long i = 0; i <= nseen; ++i) {
        const int end = i == nseen || seen[i].kind == PROBE_EV_TIMER || seen[i].kind == PROBE_EV_MESSAGE;
        if (end && cur.timer >= 0 && cur.first >= 0 && seen[cur.first].start < t1 && seen[cur.last].end > t0) {
            *t = cur;
            return 1;
        }
        if (i == nseen) break;
        if (end) {
            cur.timer = seen[i].kind == PROBE_EV_TIMER ? i : -1;
            cur.first = cur.last = -1;
        } else if (cur.timer >= 0) {
            if (cur.first < 0) cur.first = i;
            cur.last = i;
        }
    }
    return 0;
}

static void PrintCall(const char* lead, const ProbeEvent* e) {
    printf("%s%s (%ld, %ld)%s at %+.2f..%+.2f ms\n", lead, e->kind == PROBE_EV_GET ? "read" : "set", e->x, e->y,
           e->ok ? "" : " failed", Ms(e->start), Ms(e->end));
}

/* The evidence of a race: the tick, call by call, times from the move. */
static void PrintTick(const Tick* t, long long t0, long long t1) {
    printf("race: the move (asked at %+.2f ms, seen at %+.2f ms) fell inside a tick of the program's timer %ld, taken at %+.2f ms:\n",
           Ms(t0), Ms(t1), seen[t->timer].x, Ms(seen[t->timer].start));
    for (long i = t->first; i <= t->last; ++i) PrintCall("race:   ", &seen[i]);
}

/* Whether tick T read (X, Y) and then set the cursor after T0: it acted on
 * the place from before the move. */
static int ActedOn(const Tick* t, long x, long y, long long t0) {
    int read = 0;
    for (long i = t->first; i <= t->last; ++i) {
        if (seen[i].kind == PROBE_EV_GET && seen[i].ok && seen[i].x == x && seen[i].y == y) read = 1;
        if (read && seen[i].kind == PROBE_EV_SET && seen[i].end > t0) return 1;
    }
    return 0;
}

/* The program's moves of the cursor after T0, as evidence of a fault. */
static void PrintSets(long long t0) {
    Drain();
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
static void WaitGap(void) {
    if (!rec) return;
    const long long deadline = After(150);
    Drain();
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

/* Has the X mover put the pointer on (X, Y); T0 and T1 around it. Each
 * request carries this process's id and a count, and the answer names it.
 * No answer within 5 s is a fault: the thread left waiting goes with the
 * process. */
static int Move(long x, long y, long long* t0, long long* t1) {
    static unsigned long count;
    static MoverCall c;
    const unsigned long pid = (unsigned long)GetCurrentProcessId();
    ++count;
    sprintf(c.ok, "ok %lu.%lu\n", pid, count);
    sprintf(c.error, "error %lu.%lu\n", pid, count);
    c.len = sprintf(c.line, "%lu.%lu %ld %ld\n", pid, count, x, y);
    c.done = 0;
    *t0 = Now();
    HANDLE thread = CreateThread(NULL, 0, MoverRoundTrip, &c, 0, NULL);
    const DWORD waited = thread ? WaitForSingleObject(thread, 5000) : WAIT_FAILED;
    *t1 = Now();
    if (waited != WAIT_OBJECT_0 || c.done != 1) {
        printf("fault: the X mover did not move the pointer to (%ld, %ld)%s\n", x, y,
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
static void AwaitNextMessage(long long t) {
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
 * should: a race when a tick that read the earlier place moved the cursor
 * after the move began. */
static int Judge(long fx, long fy, long long t0, long long t1) {
    AwaitNextMessage(Now());
    Tick t;
    if (Straddle(t0, t1, &t) && ActedOn(&t, fx, fy, t0)) {
        PrintTick(&t, t0, t1);
        return RACE;
    }
    PrintSets(t0);
    return 1;
}

/* rest X Y [MS]: puts the cursor on (X, Y), where no running effect moves
 * it, and requires it to stay there MS ms (default 300). */
static int Rest(long x, long y, DWORD ms) {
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

/* The program's first move of the cursor that began after T to a place
 * other than (X, Y), or NULL. */
static const ProbeEvent* SetElsewhere(long long t, long x, long y) {
    Drain();
    for (long i = 0; i < nseen; ++i)
        if (seen[i].kind == PROBE_EV_SET && seen[i].start > t && (seen[i].x != x || seen[i].y != y)) return &seen[i];
    return NULL;
}

/* Whether P is a place the cursor had just before one of the program's
 * warps between T0 and the landing T1: the one the move put it on,
 * (FX, FY), or one the program set on the way (a corner wraps in two). */
static int WarpedFrom(POINT p, long fx, long fy, long long t0, long long t1) {
    if (At(p, fx, fy)) return 1;
    Drain();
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
    while (!At(at = Pos(), tx, ty) && Now() < deadline) Step();
    if (!At(at, tx, ty)) {
        printf("fault: (%ld, %ld) went to (%ld, %ld), not (%ld, %ld), within %lu ms\n", fx, fy, at.x, at.y, tx, ty,
               (unsigned long)within);
        return Judge(rx, ry, t0, tSeen);
    }
    const long long tLanded = Now();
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
    const ProbeEvent* moved = SetElsewhere(tLanded, tx, ty);
    if (moved) {
        printf("fault: the program moved the cursor on to (%ld, %ld) at %+.2f ms\n", moved->x, moved->y,
               Ms(moved->start));
        return 1;
    }
    printf("wrap %ld %ld %ld %ld %.1f %d\n", fx, fy, tx, ty, landed, echoes);
    return 0;
}

/* push DX GLIDE [SPAN]: once the cursor has rested 700 ms (any glide's
 * velocity run out), moves it DX px to the right and follows it up to SPAN
 * ms (default 3000) until it has rested 500 ms. Prints "track MS X Y" per
 * place it took (MS from the push) and "push X0 Y0 X1 Y1". It must come to
 * rest GLIDE px beyond the push on the same row, by 2 s after the push.
 * vpush DY GLIDE [SPAN]: the same down a column, DY px down. */
static int Push(long dx, long dy, long glide, DWORD span) {
    POINT p0, at;
    if (!Settle(700, 20000, &p0)) {
        printf("fault: the cursor did not rest 700 ms within 20 s: it is at (%ld, %ld)\n", p0.x, p0.y);
        return 1;
    }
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
    if (lastMove >= 2000) {
        printf("fault: the cursor still moved %.0f ms after the push\n", lastMove);
        return 1;
    }
    const long wantX = p0.x + dx + (dx != 0 ? glide : 0), wantY = p0.y + dy + (dx != 0 ? 0 : glide);
    if (At(last, wantX, wantY)) return 0;
    printf("fault: a push of %ld px from (%ld, %ld) came to rest at (%ld, %ld), not (%ld, %ld)\n", dx != 0 ? dx : dy,
           p0.x, p0.y, last.x, last.y, wantX, wantY);
    Tick t;
    if (Straddle(t0, tSeen, &t)) {
        PrintTick(&t, t0, tSeen);
        return RACE;
    }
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
 * "MS KIND X Y OK" (KIND timer, message, read or set), to see what it did. */
static int Dump(DWORD ms) {
    static const char* kinds[] = {"?", "timer", "message", "read", "set"};
    const long long until = After(ms);
    while (Now() < until) Step();
    for (long i = 0; i < nseen; ++i) {
        const ProbeEvent* e = &seen[i];
        printf("%.2f %s %ld %ld %ld\n", Ms(e->start), kinds[e->kind >= 1 && e->kind <= 4 ? e->kind : 0], e->x, e->y,
               e->ok);
    }
    return 0;
}

static long Arg(int argc, char** argv, int i, long def) { return i < argc ? atol(argv[i]) : def; }

int IsMotion(const char* cmd) {
    static const char* names[] = {"rest",   "wrap",   "push", "vpush", "creep",
                                  "settle", "stroke", "move", "reach", "record"};
    for (size_t i = 0; i < sizeof names / sizeof *names; ++i)
        if (strcmp(cmd, names[i]) == 0) return 1;
    return 0;
}

int NeedsRecord(const char* cmd) {
    return strcmp(cmd, "rest") == 0 || strcmp(cmd, "wrap") == 0 || strcmp(cmd, "push") == 0 ||
           strcmp(cmd, "vpush") == 0 || strcmp(cmd, "record") == 0;
}

int Motion(ProbeRecord* record, int argc, char** argv) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    freq = f.QuadPart;
    origin = Now();
    rec = record;
    next = rec ? rec->claimed : 0;
    const char* cmd = argv[0];
    int n = argc - 1;
    int rc = 64;
    static const char* moving[] = {"rest", "wrap", "push", "vpush", "creep", "stroke", "move"};
    for (size_t i = 0; i < sizeof moving / sizeof *moving; ++i)
        if (strcmp(cmd, moving[i]) == 0 && !ConnectMover()) return 1;
    if (strcmp(cmd, "rest") == 0 && (n == 2 || n == 3)) rc = Rest(Arg(argc, argv, 1, 0), Arg(argc, argv, 2, 0), (DWORD)Arg(argc, argv, 3, 300));
    else if (strcmp(cmd, "wrap") == 0 && n == 7)
        rc = Wrap(atol(argv[1]), atol(argv[2]), atol(argv[3]), atol(argv[4]), (DWORD)atol(argv[5]), atol(argv[6]),
                  atol(argv[7]));
    else if (strcmp(cmd, "push") == 0 && (n == 2 || n == 3))
        rc = Push(atol(argv[1]), 0, atol(argv[2]), (DWORD)Arg(argc, argv, 3, 3000));
    else if (strcmp(cmd, "vpush") == 0 && (n == 2 || n == 3))
        rc = Push(0, atol(argv[1]), atol(argv[2]), (DWORD)Arg(argc, argv, 3, 3000));
    else if (strcmp(cmd, "creep") == 0 && (n == 3 || n == 4))
        rc = Creep(atol(argv[1]), atol(argv[2]), atol(argv[3]), Arg(argc, argv, 4, 6));
    else if (strcmp(cmd, "settle") == 0 && n <= 1) {
        POINT p;
        rc = Settle((DWORD)Arg(argc, argv, 1, 500), 20000, &p) ? 0 : 1;
        if (rc) printf("fault: the cursor did not rest %ld ms within 20 s: ", Arg(argc, argv, 1, 500));
        printf("%ld %ld\n", p.x, p.y);
    } else if (strcmp(cmd, "stroke") == 0 && (n == 3 || n == 4))
        rc = Stroke(atol(argv[1]), atol(argv[2]), atol(argv[3]), (DWORD)Arg(argc, argv, 4, 30));
    else if (strcmp(cmd, "move") == 0 && n == 2) {
        long long t0, t1;
        rc = Move(atol(argv[1]), atol(argv[2]), &t0, &t1) ? 0 : 1;
    }
    else if (strcmp(cmd, "reach") == 0 && (n == 3 || n == 4))
        rc = Reach(atol(argv[1]), atol(argv[2]), (DWORD)atol(argv[3]), (DWORD)Arg(argc, argv, 4, 0));
    else if (strcmp(cmd, "record") == 0 && n == 1)
        rc = Dump((DWORD)atol(argv[1]));
    if (rc == 64) fprintf(stderr, "probe: bad arguments to %s\n", cmd);
    if (overran) {
        printf("fault: the record overran: the probe read too slowly to judge\n");
        if (rc == RACE) rc = 1;
    }
    fflush(stdout);
    return rc;
}
