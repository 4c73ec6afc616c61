/* The probe's checks that the program's effects stand aside while the user
 * or another program has the mouse or the screen, judged by the program's
 * own record (record.h). Under Wine a SetCursorPos of the program is refused
 * while another X client holds the pointer (a held button, another
 * process's clip), so the cursor's place proves nothing there: every
 * judgement here is of the program's own calls.
 *
 * A STATE is one of:
 *   left, right, middle, x1, x2   that mouse button held (the X mover, XTest)
 *   clip:L,T,R,B                  another program confines the cursor there
 *   hidden, shown                 another program's fullscreen topmost window
 *                                 in the foreground, hiding or showing the cursor
 *   small-hidden                  its 320x240 window in the foreground, hiding it
 *   autohide:EDGE                 an auto-hide bar on that edge (left, top,
 *                                 right, bottom) of every monitor, shown to
 *                                 the exe through its import of SHAppBarMessage
 * Another program is otherapp.exe, beside the probe, started here.
 *
 *   aside STATE X Y HOLD AFTER SAVER
 *       after a rest in the middle of the primary monitor, the state begins
 *       (as seen from here), the cursor is put on (X, Y) and left there
 *       HOLD ms, then the state ends and the cursor stays AFTER ms more.
 *       No tick of the program begun after the state was seen may move the
 *       cursor: not while the state holds, and not after it ends either (a
 *       cursor left on an edge is wrapped only when it next arrives at one).
 *       SAVER 0: no screen-saver request at all; 1: none while the state
 *       holds, and one within AFTER ms of its end, from the second tick of
 *       the saver's timer begun after the end or later (the corner counts
 *       its two ticks again). The program's timers must have ticked while
 *       the state held and after it ended: else nothing was judged. Prints
 *       "aside ..." with the counts of ticks and reads.
 *   aside-glide STATE DX
 *       once the cursor rests, a push of DX px to the right; at the glide's
 *       first move the state begins, the hand drags the cursor 4 x 8 px on
 *       and lets it rest 500 ms, then the state ends and 700 ms pass. No tick
 *       begun after the state was seen and before its end may move the
 *       cursor from where its reads found it: the glide stops, and the ticks
 *       that see the hand drag stand aside. (A still tick's set to the place
 *       it read moves nothing: the inertia sets on every tick.) After the end no
 *       tick may move it from where it read it: neither the glide's velocity
 *       nor the drag makes a glide.
 *   autohide EDGE|none
 *       from now on the exe finds an auto-hide bar on EDGE of every monitor
 *       (none: the real answers), until the program ends
 *   desktop
 *       what Wine shows the program of these states now, one fact a line
 *
 * Exit 0: the check held; 1: it did not, with "fault:" lines. */
#define WIN32_LEAN_AND_MEAN
#define UNICODE
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "aside.h"
#include "motion.h"
#include "probe_common.h"

#define ABM_GETAUTOHIDEBAREX_ 11

/* ---- another program ---------------------------------------------------- */

static HANDLE otherIn, otherOut;
static PROCESS_INFORMATION other;
static char otherLine[256];

/* Its next answer line into otherLine, 10 s at most; 0 if none. */
static int OtherRead(void) {
    int len = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
        DWORD avail = 0, n;
        if (!PeekNamedPipe(otherOut, NULL, 0, NULL, &avail, NULL)) break;
        if (avail == 0) {
            Sleep(1);
            continue;
        }
        char c;
        if (!ReadFile(otherOut, &c, 1, &n, NULL) || n != 1) break;
        if (c == '\r') continue;
        if (c == '\n') {
            otherLine[len] = 0;
            return 1;
        }
        if (len < (int)sizeof otherLine - 1) otherLine[len++] = c;
    }
    otherLine[len] = 0;
    printf("fault: otherapp.exe gave no answer within 10 s (it said \"%s\")\n", otherLine);
    return 0;
}

static int OtherStart(void) {
    WCHAR exe[MAX_PATH + 32];
    DWORD n = GetModuleFileNameW(NULL, exe, MAX_PATH);
    while (n > 0 && exe[n - 1] != L'\\') --n;
    lstrcpyW(exe + n, L"otherapp.exe");
    SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
    HANDLE childIn, childOut;
    if (!CreatePipe(&childIn, &otherIn, &sa, 0) || !CreatePipe(&otherOut, &childOut, &sa, 0)) return 0;
    SetHandleInformation(otherIn, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(otherOut, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!CreateProcessW(exe, NULL, NULL, NULL, TRUE, 0, NULL, NULL, &si, &other)) {
        printf("fault: cannot start %ls (%lu)\n", exe, GetLastError());
        return 0;
    }
    CloseHandle(childIn);
    CloseHandle(childOut);
    return OtherRead() && strcmp(otherLine, "ready") == 0;
}

/* Sends COMMAND; 1 when it answered "ok ...". */
static int OtherSay(const char* command) {
    char line[128];
    DWORD n;
    const int len = snprintf(line, sizeof line, "%s\n", command);
    if (!other.hProcess && !OtherStart()) return 0;
    if (!WriteFile(otherIn, line, (DWORD)len, &n, NULL) || !OtherRead()) return 0;
    if (strncmp(otherLine, "ok", 2) == 0) return 1;
    printf("fault: otherapp.exe, asked to %s, answered \"%s\"\n", command, otherLine);
    return 0;
}

static void OtherEnd(void) {
    if (!other.hProcess) return;
    DWORD n;
    WriteFile(otherIn, "quit\n", 5, &n, NULL);
    CloseHandle(otherIn);
    if (WaitForSingleObject(other.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(other.hProcess, 1);
    CloseHandle(other.hProcess);
    CloseHandle(other.hThread);
    other.hProcess = NULL;
}

/* ---- the states --------------------------------------------------------- */

typedef struct {
    const char* name;
    int button, vk;   /* a mouse button: X's number and Windows' key */
    RECT clip;        /* clip: */
    int window;       /* 1 fullscreen, 2 small */
    int hide;
    int edge;         /* autohide: ABE_* + 1 */
    HWND shown;       /* the other program's window, once open */
} State;

static const char* const edgeNames[] = {"left", "top", "right", "bottom"};

static int EdgeOf(const char* name) {
    for (int i = 0; i < 4; ++i)
        if (strcmp(name, edgeNames[i]) == 0) return i;
    return -1;
}

static int ParseState(const char* text, State* s) {
    static const struct { const char* name; int button, vk; } buttons[] = {
        {"left", 1, VK_LBUTTON}, {"middle", 2, VK_MBUTTON}, {"right", 3, VK_RBUTTON},
        {"x1", 8, VK_XBUTTON1}, {"x2", 9, VK_XBUTTON2},
    };
    ZeroMemory(s, sizeof *s);
    s->name = text;
    for (int i = 0; i < 5; ++i)
        if (strcmp(text, buttons[i].name) == 0) {
            s->button = buttons[i].button;
            s->vk = buttons[i].vk;
            return 1;
        }
    if (sscanf(text, "clip:%ld,%ld,%ld,%ld", &s->clip.left, &s->clip.top, &s->clip.right, &s->clip.bottom) == 4)
        return 1;
    if (strcmp(text, "hidden") == 0 || strcmp(text, "shown") == 0 || strcmp(text, "small-hidden") == 0) {
        s->window = text[0] == 's' && text[1] == 'm' ? 2 : 1;
        s->hide = strcmp(text, "shown") != 0;
        return 1;
    }
    if (strncmp(text, "autohide:", 9) == 0 && EdgeOf(text + 9) >= 0) {
        s->edge = EdgeOf(text + 9) + 1;
        return 1;
    }
    printf("fault: no state called %s\n", text);
    return 0;
}

static int ClipIs(const RECT* r) {
    RECT c;
    return GetClipCursor(&c) && EqualRect(&c, r);
}

static DWORD CursorFlags(void) {
    CURSORINFO ci;
    ci.cbSize = sizeof ci;
    return GetCursorInfo(&ci) ? ci.flags : 0xFFFFFFFFu;
}

/* Whether the state holds (ON) or is gone (!ON), as any process sees it. */
static int Seen(const State* s, int on) {
    if (s->button) return !!(GetAsyncKeyState(s->vk) & 0x8000) == on;
    if (s->edge) return 1; /* the hook's answer said so */
    if (s->window) {
        if (!on) return GetForegroundWindow() != s->shown && (CursorFlags() & CURSOR_SHOWING);
        return GetForegroundWindow() == s->shown && (!(CursorFlags() & CURSOR_SHOWING)) == s->hide;
    }
    if (on) return ClipIs(&s->clip);
    RECT all = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
    all.right = all.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    all.bottom = all.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return ClipIs(&all);
}

static int Autohide(int edges) {
    const char* r = HookRequest(PROBE_ASIDE_MESSAGE, PROBE_ASIDE_SAVER | (LPARAM)edges << PROBE_ASIDE_EDGE_SHIFT);
    if (r && strncmp(r, "aside\t", 6) == 0) return 1;
    printf("fault: the hook could not watch the program's requests: %s", r ? r : "no answer\n");
    return 0;
}

/* Begins (ON) or ends the state; *T0 when asked, *T1 when seen from here
 * (5 s at most). */
static int Change(State* s, int on, long long* t0, long long* t1) {
    long long m0, m1;
    char command[96];
    *t0 = Now();
    int ok;
    if (s->button) {
        ok = MoverButton(s->button, on, &m0, &m1);
    } else if (s->edge) {
        ok = Autohide(on ? 1 << (s->edge - 1) : 0);
    } else if (s->window) {
        snprintf(command, sizeof command, "%s %s", s->window == 1 ? "fullscreen" : "window", s->hide ? "hide" : "show");
        ok = OtherSay(on ? command : "close");
        if (ok && on) {
            void* w = NULL;
            sscanf(otherLine, "ok window %p", &w);
            s->shown = (HWND)w;
        }
    } else {
        snprintf(command, sizeof command, "clip %ld %ld %ld %ld", s->clip.left, s->clip.top, s->clip.right,
                 s->clip.bottom);
        ok = OtherSay(on ? command : "unclip");
    }
    if (!ok) return 0;
    const long long deadline = After(5000);
    while (!Seen(s, on)) {
        if (Now() > deadline) {
            printf("fault: %s was not seen to %s within 5 s (foreground %p, cursor flags %lu)\n", s->name,
                   on ? "begin" : "end", (void*)GetForegroundWindow(), CursorFlags());
            return 0;
        }
        Step();
    }
    *t1 = Now();
    printf("state %s %s at %+.2f ms, seen at %+.2f ms\n", s->name, on ? "begun" : "ended", Ms(*t0), Ms(*t1));
    return 1;
}

/* ---- the judgements ------------------------------------------------------- */

/* From when the program must see a state the probe saw at SEEN: for a
 * button, 51 ms later. Wine answers GetAsyncKeyState from a thread's copy
 * of the key state while the key is up in it, the copy is under 50 ms old
 * by the tick count (whole milliseconds) and the process took no input
 * since (the press goes to the window under the pointer, another
 * program's): a read up to 51 ms after the server had the press, which it
 * had by SEEN, may answer from before it. Windows reads it afresh. */
static long long SeenByProgram(const State* s, long long seen) {
    return s->button ? seen + 51 * freq / 1000 : seen;
}

/* The program's calls of kind KIND made in handling a message it took after
 * T (and up to UNTIL), printed as faults under WHY; their count. MOVING:
 * only moves of the cursor away from where the program's last read found
 * it (a set to that place moves nothing, unless the hand moved since). */
static int ActsAfter(long kind, long long t, long long until, int moving, const char* why) {
    RecordDrain();
    long long taken = 0;
    int n = 0;
    const ProbeEvent* read = NULL;
    for (long i = 0; i < nseen; ++i) {
        const ProbeEvent* e = &seen[i];
        if (e->kind == PROBE_EV_TIMER || e->kind == PROBE_EV_MESSAGE) {
            taken = e->start;
            continue;
        }
        if (e->kind == PROBE_EV_GET && e->ok) read = e;
        if (e->kind != kind || taken <= t || taken > until) continue;
        if (moving && read && read->x == e->x && read->y == e->y) continue;
        if (++n == 1) printf("fault: %s\n", why);
        if (n <= 12)
            printf("fault:   the program's %s (%ld, %ld) at %+.2f ms%s\n", KindName(kind), e->x, e->y, Ms(e->start),
                   kind == PROBE_EV_SET && read && read->x == e->x && read->y == e->y
                       ? ", where its last read found the cursor"
                       : "");
    }
    if (n > 12) printf("fault:   ... %d in all\n", n);
    return n;
}

/* The events of KIND the program's record holds between T0 and T1. */
static int Count(long kind, long long t0, long long t1) {
    int n = 0;
    for (long i = 0; i < nseen; ++i) n += seen[i].kind == kind && seen[i].start > t0 && seen[i].start < t1;
    return n;
}

/* The first screen-saver request after T: its index, or -1. */
static long SaverAfter(long long t) {
    for (long i = 0; i < nseen; ++i)
        if (seen[i].kind == PROBE_EV_SAVER && seen[i].start > t) return i;
    return -1;
}

/* Which tick of its timer begun after T made request R: 1 for the first. */
static int TickOrdinal(long r, long long t) {
    long timer = r;
    while (timer >= 0 && seen[timer].kind != PROBE_EV_TIMER) --timer;
    if (timer < 0) return 0;
    int n = 0;
    for (long i = 0; i <= timer; ++i) n += seen[i].kind == PROBE_EV_TIMER && seen[i].x == seen[timer].x && seen[i].start > t;
    return n;
}

static int Wait(DWORD ms) {
    const long long until = After(ms);
    while (Now() < until) Step();
    return 1;
}

static int Aside(State* s, long x, long y, DWORD hold, DWORD after, int saver) {
    const long rx = GetSystemMetrics(SM_CXSCREEN) / 2, ry = GetSystemMetrics(SM_CYSCREEN) / 2;
    long long b0, b1, e0, e1, t0, t1;
    if (!Autohide(0)) return 1;
    int rc = Rest(rx, ry, 300);
    if (rc != 0) return rc;
    if (!Change(s, 1, &b0, &b1)) return 1;
    /* Put there only once the program must see the state: a wrap before
     * that would go unjudged. */
    while (Now() < SeenByProgram(s, b1)) Step();
    WaitGap();
    if (!Move(x, y, &t0, &t1)) return 1;
    /* Judged below when the program moved it on at once. */
    const long long arrive = After(1000);
    while (!(Pos().x == x && Pos().y == y) && Now() < arrive) Step();
    POINT at = Pos();
    if ((at.x != x || at.y != y) && Count(PROBE_EV_SET, t0, Now()) == 0) {
        printf("fault: the cursor put on (%ld, %ld) under %s is at (%ld, %ld)\n", x, y, s->name, at.x, at.y);
        return 1;
    }
    Wait(hold);
    if (!Change(s, 0, &e0, &e1)) return 1;
    Wait(after);
    AwaitNextMessage(Now());
    const long long end = Now();
    at = Pos();
    int faults = 0;
    char why[256];
    snprintf(why, sizeof why, "the program moved the cursor while %s held or after it ended, with the cursor left on (%ld, %ld)",
             s->name, x, y);
    faults += ActsAfter(PROBE_EV_SET, SeenByProgram(s, b1), end, 0, why) > 0;
    snprintf(why, sizeof why, "the program asked for the screen saver while %s held", s->name);
    faults += ActsAfter(PROBE_EV_SAVER, SeenByProgram(s, b1), saver ? e0 : end, 0, why) > 0;
    /* Each tick had the chance to act: the cursor stayed on (X, Y). */
    const int ticksIn = Count(PROBE_EV_TIMER, t1, e0), ticksAfter = Count(PROBE_EV_TIMER, e1, end);
    if (ticksIn == 0 || ticksAfter == 0) {
        printf("fault: the program's timers ticked %d times while %s held with the cursor on (%ld, %ld) and %d times "
               "after: nothing was judged there\n", ticksIn, s->name, x, y, ticksAfter);
        ++faults;
    }
    if (at.x != x || at.y != y) {
        printf("fault: the cursor left on (%ld, %ld) is at (%ld, %ld)\n", x, y, at.x, at.y);
        ++faults;
    }
    int ordinal = 0;
    if (saver) {
        const long r = SaverAfter(e0);
        ordinal = r < 0 ? 0 : TickOrdinal(r, e0);
        if (r < 0) {
            printf("fault: no screen-saver request within %lu ms after %s ended, the cursor in the corner\n",
                   (unsigned long)after, s->name);
            ++faults;
        } else if (ordinal < 2) {
            printf("fault: the screen-saver request at %+.2f ms came from the first tick of its timer after %s ended: "
                   "the corner's two ticks were counted while it held\n", Ms(seen[r].start), s->name);
            ++faults;
        }
    }
    if (faults) return 1;
    printf("aside %s %ld %ld ticks %d %d reads %d %d saver-tick %d\n", s->name, x, y, ticksIn, ticksAfter,
           Count(PROBE_EV_GET, t1, e0), Count(PROBE_EV_GET, e1, end), ordinal);
    return 0;
}

static int AsideGlide(State* s, long dx) {
    long long b0, b1, e0, e1, t0, t1;
    POINT p0;
    if (!Autohide(0)) return 1;
    if (!Settle(700, 20000, &p0)) {
        printf("fault: the cursor did not rest 700 ms within 20 s\n");
        return 1;
    }
    WaitGap();
    if (!Move(p0.x + dx, p0.y, &t0, &t1)) return 1;
    origin = t0;
    /* The glide's first move: a move of the program's after the push. */
    long first = -1;
    const long long deadline = After(1000);
    for (long from = 0; first < 0 && Now() < deadline;) {
        Step();
        for (; from < nseen && first < 0; ++from)
            if (seen[from].kind == PROBE_EV_SET && seen[from].start > t1 && (seen[from].x != p0.x + dx || seen[from].y != p0.y))
                first = from;
    }
    if (first < 0) {
        printf("fault: a push of %ld px from (%ld, %ld) made no glide within a second\n", dx, p0.x, p0.y);
        return 1;
    }
    if (!Change(s, 1, &b0, &b1)) return 1;
    /* The hand drags on while the state holds. */
    for (int i = 0; i < 4; ++i) {
        POINT p = Pos();
        if (!Move(p.x + 8, p.y, &t0, &t1)) return 1;
        Sleep(30);
    }
    Wait(500);
    if (!Change(s, 0, &e0, &e1)) return 1;
    Wait(700);
    AwaitNextMessage(Now());
    const long long end = Now();
    int lastSet = -1;
    for (long i = 0; i < nseen; ++i)
        if (seen[i].kind == PROBE_EV_SET && seen[i].start < b0) lastSet = (int)i;
    char why[160];
    snprintf(why, sizeof why, "the program set the cursor while %s held", s->name);
    int faults = ActsAfter(PROBE_EV_SET, SeenByProgram(s, b1), e0, 1, why) > 0;
    /* Once it ends, the inertia acts again from no velocity: the cursor at
     * rest stays where the hand left it. */
    snprintf(why, sizeof why, "the program moved the cursor on after %s ended: a glide from before it or from the drag",
             s->name);
    faults += ActsAfter(PROBE_EV_SET, e0, end, 1, why) > 0;
    const int looked = Count(PROBE_EV_TIMER, b1, e0);
    if (!looked) {
        printf("fault: the program's timers did not tick while %s held: nothing was judged\n", s->name);
        ++faults;
    }
    if (faults) return 1;
    printf("aside-glide %s from %ld %ld: glide's first move at %+.2f ms, last before the state at %+.2f ms to (%ld, %ld); "
           "%d ticks while it held\n",
           s->name, p0.x, p0.y, Ms(seen[first].start), lastSet >= 0 ? Ms(seen[lastSet].start) : 0.0,
           lastSet >= 0 ? seen[lastSet].x : 0, lastSet >= 0 ? seen[lastSet].y : 0, looked);
    return 0;
}

/* ---- what Wine shows ------------------------------------------------------ */

static void PrintWin(const char* what, HWND w) {
    WCHAR cls[128] = L"";
    RECT r = {0, 0, 0, 0};
    if (w) {
        GetClassNameW(w, cls, 128);
        GetWindowRect(w, &r);
    }
    printf("%s %p class \"%ls\" pid %lu rect %ld %ld %ld %ld style %08lx zoomed %d\n", what, (void*)w, cls,
           w ? WindowPid(w) : 0, r.left, r.top, r.right, r.bottom, w ? (unsigned long)GetWindowLongW(w, GWL_STYLE) : 0,
           w ? IsZoomed(w) : 0);
}

static int Desktop(void) {
    HWND fg = GetForegroundWindow();
    PrintWin("foreground", fg);
    PrintWin("desktop-window", GetDesktopWindow());
    PrintWin("shell-window", GetShellWindow());
    PrintWin("taskbar", FindWindowW(L"Shell_TrayWnd", NULL));
    printf("foreground-is desktop %d shell %d\n", fg == GetDesktopWindow(), fg && fg == GetShellWindow());
    RECT c;
    BOOL ok = GetClipCursor(&c);
    printf("clip %d %ld %ld %ld %ld\n", ok, c.left, c.top, c.right, c.bottom);
    printf("cursor-flags %lu\n", CursorFlags());
    static const int vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
    printf("buttons");
    for (int i = 0; i < 5; ++i) printf(" %04x", (unsigned)(unsigned short)GetAsyncKeyState(vks[i]));
    printf("\n");
    const RECT m = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    for (int e = 0; e < 4; ++e) {
        APPBARDATA d;
        ZeroMemory(&d, sizeof d);
        d.cbSize = sizeof d;
        d.uEdge = (UINT)e;
        d.rc = m;
        SetLastError(0);
        const UINT_PTR r = SHAppBarMessage(ABM_GETAUTOHIDEBAREX_, &d);
        printf("autohide-bar-ex %s %p (error %lu)", edgeNames[e], (void*)r, GetLastError());
        ZeroMemory(&d, sizeof d);
        d.cbSize = sizeof d;
        d.uEdge = (UINT)e;
        printf(" autohide-bar %p\n", (void*)SHAppBarMessage(ABM_GETAUTOHIDEBAR, &d));
    }
    APPBARDATA d;
    ZeroMemory(&d, sizeof d);
    d.cbSize = sizeof d;
    printf("appbar-state %lu\n", (unsigned long)SHAppBarMessage(ABM_GETSTATE, &d));
    return 0;
}

int CmdAside(int n, char** a) {
    (void)n;
    State s;
    if (!ParseState(a[0], &s)) return 64;
    const int rc = Aside(&s, atol(a[1]), atol(a[2]), (DWORD)atol(a[3]), (DWORD)atol(a[4]), atoi(a[5]));
    OtherEnd();
    return rc;
}

int CmdAsideGlide(int n, char** a) {
    (void)n;
    State s;
    if (!ParseState(a[0], &s)) return 64;
    const int rc = AsideGlide(&s, atol(a[1]));
    OtherEnd();
    return rc;
}

int CmdAutohide(int n, char** a) {
    (void)n;
    const int none = strcmp(a[0], "none") == 0, e = EdgeOf(a[0]);
    if (!none && e < 0) return 64;
    return Autohide(none ? 0 : 1 << e) ? 0 : 1;
}

int CmdDesktop(int n, char** a) {
    (void)n;
    (void)a;
    return Desktop();
}

int CmdOther(int n, char** a) {
    /* One command of otherapp.exe, then what Wine shows: to look around by hand. */
    char command[128] = "";
    for (int i = 0; i < n; ++i) {
        if (i) strcat(command, " ");
        strncat(command, a[i], sizeof command - strlen(command) - 2);
    }
    if (!OtherSay(command)) return 1;
    printf("%s\n", otherLine);
    Desktop();
    OtherEnd();
    return 0;
}
