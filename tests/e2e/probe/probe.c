/* The end-to-end tests' eyes on the Windows side, for what the X side cannot
 * tell. A console program run on the program's Wine desktop:
 *
 *   probe state        the program's open menus (items, checks, radio marks,
 *                      screen rectangles) and message boxes (title, icon,
 *                      buttons, text), read from inside its GUI thread
 *   probe icon         exit 0 when the shell holds the program's icon, 1 if not
 *   probe icon-delete  removes the program's icon, as a taskbar restart does
 *   probe broadcast    broadcasts "TaskbarCreated"
 *   probe refuse MS [CODE]
 *                      from now on for MS milliseconds the program's own
 *                      GetCursorPos and SetCursorPos fail with CODE (default
 *                      5, ERROR_ACCESS_DENIED, as while another desktop holds
 *                      the input); its exe's imports of them are pointed into
 *                      the hook DLL, which then calls the real ones. "state"
 *                      then also prints "refusal CODE MS-LEFT GETS SETS":
 *                      the reads and moves refused since it was set
 *   probe endsession logoff|shutdown|closeapp [cancel]
 *                      sends WM_QUERYENDSESSION, then WM_ENDSESSION (wParam
 *                      FALSE with "cancel"), to every top-level window of the
 *                      program's process, as Windows and its Restart Manager
 *                      do; prints "query|end HWND CLASS ANSWER", ANSWER the
 *                      result, "timeout" or "gone" (destroyed in between)
 *   probe close        posts WM_CLOSE to each such window, as taskkill without
 *                      /f does; prints "close HWND CLASS posted|failed"
 *   probe monitors     the desktop as Windows sees it, needing no program:
 *                      "count N" (SM_CMONITORS), "virtual X Y W H" (the
 *                      virtual screen), "primary W H" (SM_CXSCREEN,
 *                      SM_CYSCREEN), then "monitor LEFT TOP RIGHT BOTTOM
 *                      primary|-" per monitor as EnumDisplayMonitors lists it
 *   probe cover        a window over the whole virtual screen, kept until
 *                      killed; prints "cover X Y W H" once it is shown.
 *                      Without Wine's virtual desktop no window of Wine's
 *                      lies under the X pointer on the bare root window and
 *                      Wine asks the X server for it only now and then:
 *                      while the inertia effect set the cursor every tick,
 *                      the X pointer's moves never reached the program.
 *                      This window stands in for the desktop that sees each
 *                      move, as Windows sees a user's mouse
 *   probe rest|wrap|push|vpush|creep|settle|stroke|move|reach|record ...
 *                      moves of the cursor and checks of where it goes,
 *                      judged by the program's own record (see motion.c)
 *   probe quiet|wake|warp ...
 *                      the program at rest and how it wakes (see rest.c)
 *
 * Exit 2: the program's tray window was not found; 3: no answer in time;
 * 4: a check failed where the record shows a race; 5: no record. */
#define WIN32_LEAN_AND_MEAN
#define UNICODE
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <io.h>

#include "motion.h"
#include "rest.h"

/* The program's hidden tray window and the uID of its one icon. */
#define TRAY_CLASS L"TaskTrayHandle"
#define TRAY_UID 1

static char* reply;
static DWORD replyLen;

static LRESULT CALLBACK ReplyProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COPYDATA) {
        const COPYDATASTRUCT* cds = (const COPYDATASTRUCT*)lp;
        if (cds->dwData == PROBE_REPLY_TAG && !reply) {
            reply = (char*)HeapAlloc(GetProcessHeap(), 0, cds->cbData + 1);
            if (reply) {
                CopyMemory(reply, cds->lpData, cds->cbData);
                replyLen = cds->cbData;
            }
        }
        return TRUE;
    }
    return DefWindowProcW(w, m, wp, lp);
}

/* The probe's line into the program's GUI thread: the hook DLL loaded
 * there and a window for its answers. */
typedef struct {
    HWND tray, me;
    HHOOK hook;
} Link;

static int Connect(HWND tray, Link* l) {
    HINSTANCE self = GetModuleHandleW(NULL);
    WCHAR dll[MAX_PATH];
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
    RegisterClassW(&wc);
    l->tray = tray;
    l->me = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, self, NULL);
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
    if (reply) HeapFree(GetProcessHeap(), 0, reply);
    reply = NULL;
    replyLen = 0;
    PostMessageW(l->tray, RegisterWindowMessageW(message), (WPARAM)l->me, lp);
    const DWORD start = GetTickCount();
    while (!reply && GetTickCount() - start < 5000) {
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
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
    if (l.hook) UnhookWindowsHookEx(l.hook);
    if (rc == 0) fwrite(reply, 1, replyLen, stdout);
    return rc;
}

/* Maps the record and has the hook write to it; the hook stays in for the
 * probe's life, so that the thread's messages are written too. */
static int StartRecord(HWND tray, Link* l, ProbeRecord** rec) {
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
    if (replyLen < 9 || memcmp(reply, "recording", 9) != 0) {
        fprintf(stderr, "probe: the hook cannot record: %.*s", (int)replyLen, reply);
        return 5;
    }
    return 0;
}

static int Icon(HWND tray, DWORD what) {
    NOTIFYICONDATAW nid;
    ZeroMemory(&nid, sizeof nid);
    nid.cbSize = sizeof nid;
    nid.hWnd = tray;
    nid.uID = TRAY_UID;
    /* A modify that changes nothing succeeds only for an icon the shell holds. */
    BOOL ok = Shell_NotifyIconW(what, &nid);
    if (what == NIM_MODIFY) puts(ok ? "registered" : "absent");
    return ok ? 0 : 1;
}

static int Refuse(HWND tray, DWORD ms, DWORD code) {
    /* Both in lParam: the probe is built for 64-bit Windows only. */
    _Static_assert(sizeof(LPARAM) == 8, "a 64-bit lParam");
    int rc = Ask(tray, PROBE_REFUSE_MESSAGE, (LPARAM)((ULONGLONG)ms << 32 | code));
    if (rc != 0) return rc;
    return replyLen > 9 && memcmp(reply, "refusing\t", 9) == 0 ? 0 : 1;
}

typedef struct {
    DWORD pid;
    HWND windows[64];
    int count;
} TopLevel;

static BOOL CALLBACK CollectTopLevel(HWND w, LPARAM lp) {
    TopLevel* t = (TopLevel*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == t->pid && t->count < 64) t->windows[t->count++] = w;
    return TRUE;
}

/* Every top-level window of the tray window's process, hidden ones too;
 * EnumWindows lists no message-only window. */
static void FindTopLevel(HWND tray, TopLevel* t) {
    t->count = 0;
    t->pid = 0;
    GetWindowThreadProcessId(tray, &t->pid);
    EnumWindows(CollectTopLevel, (LPARAM)t);
}

static void PrintTarget(const char* what, HWND w) {
    WCHAR cls[128] = L"?";
    GetClassNameW(w, cls, 128);
    printf("%s\t%p\t%ls\t", what, (void*)w, cls);
}

/* Windows gives each window 5 s (HungAppTimeout) before it counts as hung. */
#define SESSION_TIMEOUT_MS 5000

static int SendToAll(const TopLevel* t, const char* what, UINT msg, WPARAM wp, LPARAM lp) {
    int late = 0;
    for (int i = 0; i < t->count; ++i) {
        HWND w = t->windows[i];
        PrintTarget(what, w);
        DWORD_PTR result = 0;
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
    FindTopLevel(tray, &t);
    /* All are asked before any is told, as Windows does. */
    int late = SendToAll(&t, "query", WM_QUERYENDSESSION, 0, lp);
    late |= SendToAll(&t, "end", WM_ENDSESSION, !cancel, lp);
    return late ? 3 : 0;
}

static BOOL CALLBACK PrintMonitor(HMONITOR m, HDC dc, LPRECT clip, LPARAM lp) {
    (void)dc;
    (void)clip;
    MONITORINFO mi;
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
    printf("virtual %d %d %d %d\n", GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
           GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    printf("primary %d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    int failed = 0;
    if (!EnumDisplayMonitors(NULL, NULL, PrintMonitor, (LPARAM)&failed)) failed = 1;
    return failed;
}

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
    HWND cover = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, wc.lpszClassName, L"probe cover", WS_POPUP, x,
                                 y, w, h, NULL, NULL, self, NULL);
    if (!cover) {
        fprintf(stderr, "probe: no cover window (%lu)\n", GetLastError());
        return 1;
    }
    ShowWindow(cover, SW_SHOWNOACTIVATE);
    UpdateWindow(cover);
    printf("cover %d %d %d %d\n", x, y, w, h);
    fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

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

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc > 1 && (IsMotion(argv[1]) || IsRestCheck(argv[1]))) {
        ProbeRecord* rec = NULL;
        if (NeedsRecord(argv[1]) || IsRestCheck(argv[1])) {
            HWND tray = FindWindowW(TRAY_CLASS, NULL);
            if (!tray) {
                fprintf(stderr, "probe: no window of class TaskTrayHandle\n");
                return 2;
            }
            static Link link;
            int rc = StartRecord(tray, &link, &rec);
            if (rc != 0) return rc;
        }
        return IsRestCheck(argv[1]) ? RestCheck(rec, argc - 1, argv + 1) : Motion(rec, argc - 1, argv + 1);
    }
    const char* cmd = argc > 1 ? argv[1] : "";
    int args = argc - 2;
    BOOL refuse = lstrcmpA(cmd, "refuse") == 0, endsession = lstrcmpA(cmd, "endsession") == 0;
    BOOL cancel = endsession && args == 2 && lstrcmpA(argv[3], "cancel") == 0;
    if (refuse ? args < 1 || args > 2 : endsession ? args != 1 && !cancel : args != 0) {
        fprintf(stderr, "usage: probe state|icon|monitors|cover|icon-delete|broadcast|close|refuse MS [CODE]|"
                        "endsession logoff|shutdown|closeapp [cancel]|rest X Y [MS]|wrap FX FY TX TY MS RX RY|"
                        "push DX GLIDE [SPAN]|vpush DY GLIDE [SPAN]|creep X Y SLACK [STEP]|settle [MS]|stroke N DX DY [GAP]|"
                        "move X Y|reach X Y MS [HOLD]\n");
        return 64;
    }
    if (lstrcmpA(cmd, "monitors") == 0) return Monitors();
    if (lstrcmpA(cmd, "cover") == 0) return Cover();
    if (lstrcmpA(cmd, "broadcast") == 0) {
        return PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0) ? 0 : 1;
    }
    HWND tray = FindWindowW(TRAY_CLASS, NULL);
    if (!tray) {
        fprintf(stderr, "probe: no window of class TaskTrayHandle\n");
        return 2;
    }
    if (lstrcmpA(cmd, "state") == 0) return Ask(tray, PROBE_ASK_MESSAGE, 0);
    if (refuse) return Refuse(tray, (DWORD)atol(argv[2]), args == 2 ? (DWORD)atol(argv[3]) : ERROR_ACCESS_DENIED);
    if (endsession) return EndSession(tray, argv[2], cancel);
    if (lstrcmpA(cmd, "close") == 0) return Close(tray);
    if (lstrcmpA(cmd, "icon") == 0) return Icon(tray, NIM_MODIFY);
    if (lstrcmpA(cmd, "icon-delete") == 0) return Icon(tray, NIM_DELETE);
    fprintf(stderr, "probe: unknown command %s\n", cmd);
    return 64;
}
