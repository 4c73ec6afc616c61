/* Another program on the Wine desktop, for the checks that the program's
 * effects stand aside: on command it confines the cursor, or opens a window
 * in the foreground (fullscreen and topmost, or a small one, or a maximized
 * one with a caption) that hides or shows the cursor, and undoes it.
 *
 *   otherapp.exe      reads commands from stdin, one a line, and answers each
 *                     on stdout with "ok ..." or "failed WHY"; "ready" first.
 *     clip L T R B    ClipCursor to that rectangle; "ok clip L T R B" as
 *                     GetClipCursor reads it back
 *     unclip          ClipCursor(NULL)
 *     fullscreen hide|show   a topmost popup over the primary monitor, in the
 *                     foreground, the cursor hidden (ShowCursor(FALSE)) or not
 *     window hide|show       the same with a 320x240 popup in the middle
 *     maximized       a captioned window, maximized, in the foreground
 *     close           the window goes (and the cursor is shown again)
 *     quit            ends; so does the end of stdin
 *
 * The window's commands run on the thread that owns it, as ShowCursor must. */
#define WIN32_LEAN_AND_MEAN
#define UNICODE
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define WM_COMMAND_LINE (WM_APP + 1)

static DWORD mainThread;
static HWND window;
static int hidden;

static DWORD WINAPI ReadCommands(LPVOID unused) {
    (void)unused;
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        char* copy = _strdup(line);
        if (copy) PostThreadMessageW(mainThread, WM_COMMAND_LINE, 0, (LPARAM)copy);
    }
    PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
    return 0;
}

static void Answer(const char* text) {
    printf("%s\n", text);
    fflush(stdout);
}

/* The window's messages; a command line waits for the loop, in order. */
static void Pump(void) {
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, WM_COMMAND_LINE - 1, PM_REMOVE) ||
           PeekMessageW(&msg, NULL, WM_COMMAND_LINE + 1, 0xFFFF, PM_REMOVE))
        DispatchMessageW(&msg);
}

static void CloseWindow_(void) {
    if (hidden) ShowCursor(TRUE);
    hidden = 0;
    if (window) DestroyWindow(window);
    window = NULL;
}

/* Opens the window; waits (5 s at most) until it has the foreground. */
static void Open(DWORD style, DWORD exStyle, RECT r, int show, int hide) {
    char text[160];
    CloseWindow_();
    window = CreateWindowExW(exStyle, L"PointrixOtherApp", L"other program", style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, NULL, NULL, GetModuleHandleW(NULL), NULL);
    if (!window) {
        snprintf(text, sizeof text, "failed CreateWindowEx (%lu)", GetLastError());
        Answer(text);
        return;
    }
    ShowWindow(window, show);
    UpdateWindow(window);
    SetForegroundWindow(window);
    if (hide) {
        ShowCursor(FALSE);
        hidden = 1;
    }
    const DWORD start = GetTickCount();
    while (GetForegroundWindow() != window && GetTickCount() - start < 5000) {
        Pump();
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    }
    RECT at;
    GetWindowRect(window, &at);
    snprintf(text, sizeof text, "%s window %p %ld %ld %ld %ld", GetForegroundWindow() == window ? "ok" : "failed foreground",
             (void*)window, at.left, at.top, at.right, at.bottom);
    Answer(text);
}

static void Run(const char* line) {
    char text[160], how[16] = "";
    long l, t, r, b;
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const int hide = sscanf(line, "%*s %15s", how) == 1 && strcmp(how, "hide") == 0;
    if (sscanf(line, "clip %ld %ld %ld %ld", &l, &t, &r, &b) == 4) {
        RECT want = {l, t, r, b}, got = {0, 0, 0, 0};
        const BOOL ok = ClipCursor(&want) && GetClipCursor(&got);
        snprintf(text, sizeof text, "%s clip %ld %ld %ld %ld", ok ? "ok" : "failed", got.left, got.top, got.right,
                 got.bottom);
        Answer(text);
    } else if (strncmp(line, "unclip", 6) == 0) {
        Answer(ClipCursor(NULL) ? "ok unclip" : "failed unclip");
    } else if (strncmp(line, "fullscreen", 10) == 0) {
        Open(WS_POPUP, WS_EX_TOPMOST, screen, SW_SHOW, hide);
    } else if (strncmp(line, "window", 6) == 0) {
        RECT small = {screen.right / 2 - 160, screen.bottom / 2 - 120, screen.right / 2 + 160, screen.bottom / 2 + 120};
        Open(WS_POPUP, WS_EX_TOPMOST, small, SW_SHOW, hide);
    } else if (strncmp(line, "maximized", 9) == 0) {
        RECT some = {100, 100, 500, 400};
        Open(WS_OVERLAPPEDWINDOW, 0, some, SW_MAXIMIZE, 0);
    } else if (strncmp(line, "close", 5) == 0) {
        CloseWindow_();
        Answer("ok close");
    } else if (strncmp(line, "quit", 4) == 0) {
        PostQuitMessage(0);
    } else {
        Answer("failed unknown command");
    }
}

int main(void) {
    mainThread = GetCurrentThreadId();
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(DKGRAY_BRUSH);
    wc.lpszClassName = L"PointrixOtherApp";
    RegisterClassW(&wc);
    MSG msg;
    PeekMessageW(&msg, NULL, 0, 0, PM_NOREMOVE); /* the thread's queue, before the reader posts */
    if (!CreateThread(NULL, 0, ReadCommands, NULL, 0, NULL)) return 1;
    Answer("ready");
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_COMMAND_LINE) {
            Run((const char*)msg.lParam);
            free((void*)msg.lParam);
            continue;
        }
        DispatchMessageW(&msg);
    }
    CloseWindow_();
    ClipCursor(NULL);
    return 0;
}
