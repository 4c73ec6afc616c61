/* The end-to-end tests' eyes and hands on the Windows side, for what the X
 * side cannot tell: a console program run on the program's Wine desktop.
 * Its commands are the table Commands below; "probe" alone prints them.
 *
 * Exit 2: the program's tray window was not found; 3: no answer in time;
 * 4: a check failed where the record shows a race; 5: no record; 64: bad
 * arguments; 70: out of memory. */
#define WIN32_LEAN_AND_MEAN
#define UNICODE
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <io.h>

#include "aside.h"
#include "motion.h"
#include "probe_common.h"
#include "rest.h"

/* The program's hidden tray window, whose icon 1 is the program's. */
#define TRAY_CLASS L"TaskTrayHandle"

/* The last answer, on the process heap and owned here until the next Request frees it. Not being
   NULL is also the sign that an answer has come; replyLen leaves out the terminating zero. */
static char* reply;
static DWORD replyLen;

/* Called from the message loop in Request. The sender's data is valid only while WM_COPYDATA is
   handled, so it is copied before returning. */
static LRESULT CALLBACK ReplyProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COPYDATA) {
        const COPYDATASTRUCT* cds = (const COPYDATASTRUCT*)lp;
        /* The first tagged answer is kept; later ones are dropped until Request clears reply. */
        if (cds->dwData == PROBE_REPLY_TAG && !reply) {
            /* One byte more than the data, for a terminating zero: an answer of 9 bytes takes 10
               and leaves replyLen at 9. */
            reply = (char*)HeapAlloc(GetProcessHeap(), 0, cds->cbData + 1);
            if (reply) {
                CopyMemory(reply, cds->lpData, cds->cbData);
                replyLen = cds->cbData;
                reply[replyLen] = 0;
            }
        }
        return TRUE;
    }
    return DefWindowProcW(w, m, wp, lp);
}

/* The probe's line into the program's GUI thread: the hook DLL loaded
 * there and a window for its answers. */
typedef struct {
    /* The window asked, and the reply window whose handle goes along as wParam so that the answer
       finds its way back. */
    HWND tray, me;
    /* NULL until the hook is in; HookRequest takes that as "not connected yet". */
    HHOOK hook;
} Link;

/* Fills L and returns 0, or 1 with the fault printed. After a failure L may be filled in part, so
   the caller looks at hook itself to decide whether to unhook. */
static int Connect(HWND tray, Link* l) {
    HINSTANCE self = GetModuleHandleW(NULL);
    WCHAR dll[MAX_PATH];
    /* The DLL is looked for beside the probe: from C:\t\probe.exe, n steps back to 5, just past
       the last backslash, and the DLL's name overwrites the rest. */
    DWORD n = GetModuleFileNameW(NULL, dll, MAX_PATH);
    while (n > 0 && dll[n - 1] != L'\\') --n;
    lstrcpyW(dll + n, L"probe_hook.dll");
    HMODULE hook = LoadLibraryW(dll);
    FARPROC proc = hook ? GetProcAddress(hook, "ProbeGetMessage") : NULL;
    if (!proc) {
        fprintf(stderr, "probe: cannot load probe_hook.dll (%lu)\n", GetLastError());
        return 1;
    }
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = ReplyProc;
    wc.hInstance = self;
    wc.lpszClassName = L"PointrixProbeReply";
    /* The result is not looked at: on a second Connect the class already exists, and the window is
       still created from it. */
    RegisterClassW(&wc);
    l->tray = tray;
    /* A message-only window: it is never shown, no broadcast reaches it and EnumWindows does not
       list it, yet WM_COPYDATA can be sent to it. */
    l->me = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, self, NULL);
    /* The hook is set on the tray window's thread alone. As that thread is in another process, the
       procedure must live in a DLL, which Windows loads there. */
    l->hook = SetWindowsHookExW(WH_GETMESSAGE, (HOOKPROC)proc, hook, GetWindowThreadProcessId(tray, NULL));
    if (!l->me || !l->hook) {
        fprintf(stderr, "probe: no reply window or hook (%lu)\n", GetLastError());
        return 1;
    }
    return 0;
}

/* Posts MESSAGE with the reply window and LP to the program's tray window,
 * from inside which the hook answers; the answer is left in reply. */
static int Request(Link* l, const WCHAR* message, LPARAM lp) {
    /* Cleared before posting, since ReplyProc accepts an answer only while reply is NULL. Pointers
       got from an earlier request end here. */
    if (reply) HeapFree(GetProcessHeap(), 0, reply);
    reply = NULL;
    replyLen = 0;
    /* Posted rather than sent, because a WH_GETMESSAGE hook sees only what the thread takes from
       its queue. Registering the same string yields the same message number in both processes. */
    PostMessageW(l->tray, RegisterWindowMessageW(message), (WPARAM)l->me, lp);
    const DWORD start = GetTickCount();
    /* The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
       gives 32 ms. */
    while (!reply && GetTickCount() - start < 5000) {
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        /* Sleeps until a message comes, 50 ms at most, so the limit of 5 s is still noticed when
           nothing arrives. The sent WM_COPYDATA is delivered inside PeekMessageW. */
        if (!reply) MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
    if (!reply) {
        fprintf(stderr, "probe: the program's thread did not answer\n");
        return 3;
    }
    return 0;
}

/* One question: prints the answer. */
static int Ask(HWND tray, const WCHAR* message, LPARAM lp) {
    Link l = {0};   /* a failed connection leaves no hook to take out */
    int rc = Connect(tray, &l);
    if (rc == 0) rc = Request(&l, message, lp);
    /* Runs whatever rc is, since Connect can fail after the hook went in. The answer outlives the
       hook, being the probe's own copy. */
    if (l.hook) UnhookWindowsHookEx(l.hook);
    /* Written by length, and only on success. Refuse and Plant look at reply again after this, so
       it is not freed here. */
    if (rc == 0) fwrite(reply, 1, replyLen, stdout);
    return rc;
}

/* Maps the record and has the hook write to it; the hook stays in for the
 * probe's life, so that the thread's messages are written too. */
static int StartRecord(HWND tray, Link* l, ProbeRecord** rec) {
    /* Backed by the page file and found by name from the other process. It must exist before the
       hook is asked to record, hence mapped ahead of Connect; neither handle nor view is closed,
       as the record serves until the probe ends. */
    HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(ProbeRecord),
                                    PROBE_RECORD_NAME);
    *rec = map ? (ProbeRecord*)MapViewOfFile(map, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(ProbeRecord)) : NULL;
    if (!*rec) {
        fprintf(stderr, "probe: cannot map the record (%lu)\n", GetLastError());
        return 5;
    }
    int rc = Connect(tray, l);
    if (rc == 0) rc = Request(l, PROBE_RECORD_MESSAGE, 0);
    if (rc != 0) return rc;
    /* The length is tested first, so a short answer is not compared past its end. Only the
       beginning must match; anything else is the hook's refusal and is printed. */
    if (replyLen < 9 || memcmp(reply, "recording", 9) != 0) {
        fprintf(stderr, "probe: the hook cannot record: %.*s", (int)replyLen, reply);
        return 5;
    }
    return 0;
}

/* The line of a recording command, kept for the probe's life. */
static Link link;
/* Set in main before a motion command runs, because those functions are given no window of their
   own. */
static HWND trayWindow;

/* Connects on first use and keeps the connection. After StartRecord the link is already there and
   is reused. The result is reply itself: not to be freed by the caller, and good only until the
   next request. NULL means no connection or no answer, with the fault already printed. */
const char* HookRequest(const WCHAR* message, LPARAM lp) {
    if (!link.hook && Connect(trayWindow, &link) != 0) return NULL;
    return Request(&link, message, lp) == 0 ? reply : NULL;
}

/* The shell accepts a modification only of an icon it holds, so NIM_MODIFY doubles as the
   question. Other calls print nothing and tell their result by the exit code. */
static int Icon(HWND tray, DWORD what) {
    BOOL ok = TrayIconCall(tray, what);
    if (what == NIM_MODIFY) puts(ok ? "registered" : "absent");
    return ok ? 0 : 1;
}

/* Exit 0 only when the hook confirms; its answer is printed in either case. No connection or no
   answer passes through as Ask's code. */
static int Refuse(HWND tray, DWORD ms, DWORD code) {
    /* Both in lParam: the probe is built for 64-bit Windows only. */
    _Static_assert(sizeof(LPARAM) == 8, "a 64-bit lParam");
    /* The time fills the upper 32 bits and the error code the lower: 200 ms with code 5 gives
       0xC800000005. The cast must come before the shift, as a 32-bit value cannot be shifted by
       32. */
    int rc = Ask(tray, PROBE_REFUSE_MESSAGE, (LPARAM)((ULONGLONG)ms << 32 | code));
    if (rc != 0) return rc;
    /* More than 9 bytes: the word with its tab, and something after it. */
    return replyLen > 9 && memcmp(reply, "refusing\t", 9) == 0 ? 0 : 1;
}

/* A snapshot of one process's windows, 64 at most; further ones are left out. A listed window may
   be destroyed before its turn comes. */
typedef struct {
    DWORD pid;
    HWND windows[64];
    int count;
} TopLevel;

/* TRUE in every case, since FALSE would end the enumeration at the first window of another
   process. */
static BOOL CALLBACK CollectTopLevel(HWND w, LPARAM lp) {
    TopLevel* t = (TopLevel*)lp;
    if (WindowPid(w) == t->pid && t->count < 64) t->windows[t->count++] = w;
    return TRUE;
}

/* Every top-level window of the tray window's process, hidden ones too;
 * EnumWindows lists no message-only window. */
static void FindTopLevel(HWND tray, TopLevel* t) {
    t->count = 0;
    t->pid = WindowPid(tray);
    EnumWindows(CollectTopLevel, (LPARAM)t);
}

/* Leaves the line open: the caller adds the outcome and the line end. The window is thus named
   before the call that may wait on it. */
static void PrintTarget(const char* what, HWND w) {
    WCHAR cls[128] = L"?";
    GetClassNameW(w, cls, 128);
    printf("%s\t%p\t%ls\t", what, (void*)w, cls);
}

/* Windows gives each window 5 s (HungAppTimeout) before it counts as hung. */
#define SESSION_TIMEOUT_MS 5000

/* Returns 1 if a window that still exists failed to answer, else 0. One window's delay does not
   keep the rest from being asked. */
static int SendToAll(const TopLevel* t, const char* what, UINT msg, WPARAM wp, LPARAM lp) {
    int late = 0;
    for (int i = 0; i < t->count; ++i) {
        HWND w = t->windows[i];
        PrintTarget(what, w);
        DWORD_PTR result = 0;
        /* Zero means failure, not the window's answer, which is in result. A window that vanished,
           perhaps through an earlier message of this same round, counts as gone and not as late. */
        if (SendMessageTimeoutW(w, msg, wp, lp, SMTO_NORMAL, SESSION_TIMEOUT_MS, &result)) {
            printf("%ld\n", (long)result);
        } else if (!IsWindow(w)) {
            puts("gone");
        } else {
            puts("timeout");
            late = 1;
        }
        fflush(stdout);
    }
    return late;
}

/* Returns 64 for an unknown kind before anything is sent, 3 if a window was late in either round,
   else 0. */
static int EndSession(HWND tray, const char* kind, BOOL cancel) {
    LPARAM lp;
    if (lstrcmpA(kind, "logoff") == 0) lp = (LPARAM)ENDSESSION_LOGOFF;
    else if (lstrcmpA(kind, "shutdown") == 0) lp = 0;
    else if (lstrcmpA(kind, "closeapp") == 0) lp = ENDSESSION_CLOSEAPP;
    else {
        fprintf(stderr, "probe: unknown end of session %s\n", kind);
        return 64;
    }
    TopLevel t;
    /* One list serves both rounds, so a window that closes itself on the query shows up as "gone"
       in the second. */
    FindTopLevel(tray, &t);
    /* All are asked before any is told, as Windows does. */
    int late = SendToAll(&t, "query", WM_QUERYENDSESSION, 0, lp);
    /* wParam tells whether the session really ends: 1 normally, 0 with "cancel". It does not
       depend on the answers to the query, which are only printed. */
    late |= SendToAll(&t, "end", WM_ENDSESSION, !cancel, lp);
    return late ? 3 : 0;
}

/* LP points to the failure flag in Monitors. Returns TRUE even after a failure, so that the
   remaining monitors are still listed. */
static BOOL CALLBACK PrintMonitor(HMONITOR m, HDC dc, LPRECT clip, LPARAM lp) {
    (void)dc;
    (void)clip;
    MONITORINFO mi;
    /* GetMonitorInfoW fails unless the size is set beforehand. */
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoW(m, &mi)) {
        printf("monitor ? ? ? ? ?\n");
        *(int*)lp = 1;
        return TRUE;
    }
    printf("monitor %ld %ld %ld %ld %s\n", mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right,
           mi.rcMonitor.bottom, mi.dwFlags & MONITORINFOF_PRIMARY ? "primary" : "-");
    return TRUE;
}

static int Monitors(void) {
    printf("count %d\n", GetSystemMetrics(SM_CMONITORS));
    /* The origin can be negative: a monitor 1920 px wide to the left of the primary one, tops
       aligned, gives X -1920. */
    printf("virtual %d %d %d %d\n", GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
           GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    printf("primary %d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    int failed = 0;
    if (!EnumDisplayMonitors(NULL, NULL, PrintMonitor, (LPARAM)&failed)) failed = 1;
    return failed;
}

/* Returns early only if the window cannot be made. Afterwards the loop runs on: DefWindowProcW
   posts no WM_QUIT, so even closing the window does not end it. */
static int Cover(void) {
    HINSTANCE self = GetModuleHandleW(NULL);
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = self;
    wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = L"PointrixProbeCover";
    RegisterClassW(&wc);
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    /* WS_EX_NOACTIVATE here and SW_SHOWNOACTIVATE below leave the foreground with the window that
       has it; WS_EX_TOOLWINDOW keeps the cover off the taskbar. */
    HWND cover = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, wc.lpszClassName, L"probe cover", WS_POPUP, x,
                                 y, w, h, NULL, NULL, self, NULL);
    if (!cover) {
        fprintf(stderr, "probe: no cover window (%lu)\n", GetLastError());
        return 1;
    }
    ShowWindow(cover, SW_SHOWNOACTIVATE);
    UpdateWindow(cover);
    /* Printed only once the window is shown and painted, so a reader may take this line as the
       sign to go on. */
    printf("cover %d %d %d %d\n", x, y, w, h);
    fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

/* Posts and does not wait: "posted" means the message was queued, not that the window closed. Exit
   1 if any post failed. */
static int Close(HWND tray) {
    TopLevel t;
    FindTopLevel(tray, &t);
    int failed = 0;
    for (int i = 0; i < t.count; ++i) {
        PrintTarget("close", t.windows[i]);
        BOOL ok = PostMessageW(t.windows[i], WM_CLOSE, 0, 0);
        puts(ok ? "posted" : "failed");
        failed |= !ok;
    }
    return failed;
}

static int Plant(HWND tray, const char* name) {
    /* The position is the value sent to the hook ("none" is 0, "bounce" is 2), so the order here
       must agree with the hook's numbering. */
    static const char* faults[] = {"none", "glide", "bounce", "stall", "blind"};
    for (int i = 0; i < (int)(sizeof faults / sizeof *faults); ++i) {
        if (lstrcmpA(name, faults[i]) != 0) continue;
        int rc = Ask(tray, PROBE_PLANT_MESSAGE, (LPARAM)i);
        /* Ask's own code goes first; otherwise 0 if the hook confirmed the fault and 1 if not. */
        return rc != 0 ? rc : replyLen > 8 && memcmp(reply, "planted\t", 8) == 0 ? 0 : 1;
    }
    fprintf(stderr, "probe: no fault called %s\n", name);
    return 64;
}

/* What a command needs before it runs. */
enum { TRAY = 1, RECORD = 2 | TRAY, MOVER = 4 };

/* MIN and MAX bound the arguments after the command's name, and NEEDS is made of the bits above.
   Each row sets either run or motion and leaves the other NULL; main chooses by motion. */
typedef struct {
    const char* name;
    const char* args;
    int min, max, needs;
    int (*run)(HWND tray, int n, char** a);
    int (*motion)(int n, char** a); /* one of motion.c's or rest.c's, judged by the record */
    const char* what;
} Command;

/* Adapters that give the plain commands the one signature the table wants. */
static int RunState(HWND tray, int n, char** a) { (void)n, (void)a; return Ask(tray, PROBE_ASK_MESSAGE, 0); }
static int RunIcon(HWND tray, int n, char** a) { (void)n, (void)a; return Icon(tray, NIM_MODIFY); }
static int RunIconDelete(HWND tray, int n, char** a) { (void)n, (void)a; return Icon(tray, NIM_DELETE); }
static int RunBroadcast(HWND tray, int n, char** a) {
    (void)tray, (void)n, (void)a;
    /* TRAY is NULL here, as the command's row asks for no window. The post goes to all top-level
       windows, not just the program's. */
    return PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0) ? 0 : 1;
}
static int RunRefuse(HWND tray, int n, char** a) {
    /* a[1] exists only when n is 2; without it the code is ERROR_ACCESS_DENIED, which is 5. */
    return Refuse(tray, (DWORD)atol(a[0]), n == 2 ? (DWORD)atol(a[1]) : ERROR_ACCESS_DENIED);
}
/* Declared ahead because of a circle: Usage walks Commands, which names RunEndSession, which calls
   Usage. */
static int Usage(void);
static int RunEndSession(HWND tray, int n, char** a) {
    /* A misspelt "cancel" must not pass for a real end of session, so any other second word is
       refused before a message goes out. */
    if (n == 2 && lstrcmpA(a[1], "cancel") != 0) return Usage();
    return EndSession(tray, a[0], n == 2);
}
static int RunClose(HWND tray, int n, char** a) { (void)n, (void)a; return Close(tray); }
static int RunMonitors(HWND tray, int n, char** a) { (void)tray, (void)n, (void)a; return Monitors(); }
static int RunCover(HWND tray, int n, char** a) { (void)tray, (void)n, (void)a; return Cover(); }
static int RunPlant(HWND tray, int n, char** a) { (void)n; return Plant(tray, a[0]); }

/* Both the lookup in main and the usage text are driven by this table. The functions index their
   arguments unchecked where the minimum covers them, so a row's min must not fall below what its
   function reads. */
static const Command Commands[] = {
    {"state", "", 0, 0, TRAY, RunState, NULL,
     "the program's open menus (items, checks, radio marks, screen rectangles) and message boxes (title, icon, "
     "buttons, text), read inside its GUI thread"},
    {"icon", "", 0, 0, TRAY, RunIcon, NULL, "exit 0 when the shell holds the program's icon, 1 if not"},
    {"icon-delete", "", 0, 0, TRAY, RunIconDelete, NULL, "removes the program's icon, as a taskbar restart does"},
    {"broadcast", "", 0, 0, 0, RunBroadcast, NULL, "broadcasts \"TaskbarCreated\""},
    {"refuse", "MS [CODE]", 1, 2, TRAY, RunRefuse, NULL,
     "for MS ms the program's own GetCursorPos and SetCursorPos fail with CODE (default 5, as while another "
     "desktop holds the input); \"state\" then prints \"refusal CODE MS-LEFT GETS SETS\""},
    {"endsession", "logoff|shutdown|closeapp [cancel]", 1, 2, TRAY, RunEndSession, NULL,
     "WM_QUERYENDSESSION, then WM_ENDSESSION, to every top-level window of the program, as Windows and its "
     "Restart Manager send them; prints \"query|end HWND CLASS ANSWER\""},
    {"close", "", 0, 0, TRAY, RunClose, NULL, "posts WM_CLOSE to each such window, as taskkill without /f does"},
    {"monitors", "", 0, 0, 0, RunMonitors, NULL,
     "the desktop as Windows sees it: \"count N\", \"virtual X Y W H\", \"primary W H\", then \"monitor LEFT TOP "
     "RIGHT BOTTOM primary|-\" each"},
    {"cover", "", 0, 0, 0, RunCover, NULL, "a window over the whole virtual screen until killed (see Cover)"},
    {"plant", "none|glide|bounce|stall|blind", 1, 1, TRAY, RunPlant, NULL,
     "from now on the program's cursor calls or button reads have that fault (probe_proto.h), to show a judge failing"},
    {"rest", "X Y [MS]", 2, 3, RECORD | MOVER, NULL, CmdRest, "puts the cursor on (X, Y); it must stay MS ms"},
    {"wrap", "FX FY TX TY MS RX RY", 7, 7, RECORD | MOVER, NULL, CmdWrap,
     "after a rest on (RX, RY), (FX, FY) must wrap to (TX, TY) within MS ms and stay"},
    {"push", "DX GLIDE [SPAN]", 2, 3, RECORD | MOVER, NULL, CmdPush,
     "a push of DX px to the right after a rest; the inertia's glide judged tick by tick"},
    {"vpush", "DY GLIDE [SPAN]", 2, 3, RECORD | MOVER, NULL, CmdVPush, "the same down a column"},
    {"creep", "X Y SLACK [STEP]", 3, 4, MOVER, NULL, CmdCreep, "brings the cursor to rest near (X, Y) in small steps"},
    {"settle", "[MS]", 0, 1, 0, NULL, CmdSettle, "waits until the cursor has rested MS ms; prints \"X Y\""},
    {"stroke", "N DX DY [GAP]", 3, 4, MOVER, NULL, CmdStroke, "N moves of (DX, DY), GAP ms apart"},
    {"move", "X Y", 2, 2, MOVER, NULL, CmdMove, "one move of the X pointer"},
    {"reach", "X Y MS [HOLD]", 3, 4, 0, NULL, CmdReach, "the cursor must come to (X, Y) within MS ms and stay HOLD ms"},
    {"quiet", "MS", 1, 1, RECORD, NULL, CmdQuiet,
     "once the program rests (no fast timer for 300 ms), no fast timer may tick for MS ms (see rest.c)"},
    {"wake", "TX TY MS", 3, 3, RECORD, NULL, CmdWake,
     "once it rests, prints \"ready\"; the next mouse move must be wrapped to (TX, TY) by its timer's first tick"},
    {"warp", "X Y TX TY MS", 5, 5, RECORD, NULL, CmdWarp,
     "once it rests, SetCursorPos(X, Y) from here (no raw input): the cursor must come to (TX, TY) within MS ms"},
    {"record", "MS", 1, 1, RECORD, NULL, CmdRecord, "prints the program's record for MS ms, \"MS KIND X Y OK END-MS\" a line"},
    {"aside", "STATE X Y HOLD AFTER SAVER", 6, 6, RECORD | MOVER, NULL, CmdAside,
     "while STATE holds (a held button, another program's clip or fullscreen window, an auto-hide bar: see "
     "aside.c) the cursor left on (X, Y) HOLD ms, then AFTER ms after its end: no move of the program's, and "
     "SAVER 1: no screen-saver request until the end and one from the saver's second tick after it"},
    {"aside-glide", "STATE DX", 2, 2, RECORD | MOVER, NULL, CmdAsideGlide,
     "a push of DX px; at the glide's first move STATE begins and the hand drags on: no move of the program's "
     "from then on, also after STATE ends"},
    {"autohide", "left|top|right|bottom|none", 1, 1, TRAY, NULL, CmdAutohide,
     "from now on the exe finds an auto-hide bar on that edge of every monitor (none: the real answers)"},
    {"desktop", "", 0, 0, 0, NULL, CmdDesktop,
     "what Wine shows of the foreground window, the clip, the cursor's flags, the buttons and the auto-hide bars"},
    {"other", "COMMAND...", 1, 6, 0, NULL, CmdOther, "one command of otherapp.exe (see there), then \"desktop\""},
};

static int Usage(void) {
    fprintf(stderr, "usage: probe COMMAND [ARGS]\n");
    for (size_t i = 0; i < sizeof Commands / sizeof *Commands; ++i)
        fprintf(stderr, "  %s %s\n      %s\n", Commands[i].name, Commands[i].args, Commands[i].what);
    return 64;
}

int main(int argc, char** argv) {
    /* Keeps "\n" from becoming "\r\n", so that the hook's answers and the probe's own lines come
       out byte for byte. */
    _setmode(_fileno(stdout), _O_BINARY);
    /* Whatever was printed survives a probe that dies on the way. */
    setvbuf(stdout, NULL, _IONBF, 0);
    const Command* c = NULL;
    /* The test of argc guards argv[1]. With "probe" alone the loop does not run, c stays NULL and
       the usage is printed. */
    for (size_t i = 0; argc > 1 && i < sizeof Commands / sizeof *Commands; ++i)
        if (lstrcmpA(argv[1], Commands[i].name) == 0) c = &Commands[i];
    /* "probe rest 10 20" has argc 4, hence n is 2. Without a command n is -1, which does no harm
       as c is tested first. */
    const int n = argc - 2;
    if (!c || n < c->min || n > c->max) return Usage();
    HWND tray = NULL;
    if (c->needs & TRAY) {
        tray = FindWindowW(TRAY_CLASS, NULL);
        if (!tray) {
            fprintf(stderr, "probe: no window of class TaskTrayHandle\n");
            return 2;
        }
    }
    /* Plain commands end here; those that need the hook connect through Ask for a single question. */
    if (!c->motion) return c->run(tray, n, argv + 2);
    ProbeRecord* rec = NULL;
    trayWindow = tray;
    /* RECORD is 3 and contains the TRAY bit, so the whole mask is compared: a command with TRAY
       alone gives 1, which is not zero but asks for no record. */
    if ((c->needs & RECORD) == RECORD) {
        int rc = StartRecord(tray, &link, &rec);
        if (rc != 0) return rc;
    }
    /* REC is still NULL for commands without RECORD. The record is started first, so that it is
       already being written when the motion begins. */
    if (!MotionBegin(rec, c->needs & MOVER)) return 1;
    return MotionEnd(c->motion(n, argv + 2));
}
