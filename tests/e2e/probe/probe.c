/* The end-to-end tests' eyes on the Windows side, for what the X side cannot
 * tell. A console program run on the program's Wine desktop:
 *
 *   probe state        the program's open menus (items, checks, radio marks,
 *                      screen rectangles) and message boxes (title, icon,
 *                      buttons, text), read from inside its GUI thread
 *   probe icon         exit 0 when the shell holds the program's icon, 1 if not
 *   probe icon-delete  removes the program's icon, as a taskbar restart does
 *   probe broadcast    broadcasts "TaskbarCreated"
 *   probe track MS     for MS milliseconds prints "T X Y" each time the cursor
 *                      has moved (T in ms from the start), polled every ms
 *
 * Exit 2: the program's tray window was not found; 3: no answer in time. */
#define WIN32_LEAN_AND_MEAN
#define UNICODE
#include <windows.h>
#include <shellapi.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <fcntl.h>
#include <io.h>

#include "probe_proto.h"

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

static int AskState(HWND tray) {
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
    HWND me = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, self, NULL);
    DWORD tid = GetWindowThreadProcessId(tray, NULL);
    HHOOK h = SetWindowsHookExW(WH_GETMESSAGE, (HOOKPROC)proc, hook, tid);
    if (!me || !h) {
        fprintf(stderr, "probe: no reply window or hook (%lu)\n", GetLastError());
        return 1;
    }
    PostMessageW(tray, RegisterWindowMessageW(PROBE_ASK_MESSAGE), (WPARAM)me, 0);
    const DWORD start = GetTickCount();
    while (!reply && GetTickCount() - start < 5000) {
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (!reply) MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
    UnhookWindowsHookEx(h);
    if (!reply) {
        fprintf(stderr, "probe: the program's thread did not answer\n");
        return 3;
    }
    fwrite(reply, 1, replyLen, stdout);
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

/* Faster than an X client polled from a shell, to see each tick of an effect. */
static int Track(DWORD ms) {
    POINT last = {LONG_MIN, LONG_MIN};
    const DWORD start = GetTickCount();
    for (DWORD t = 0; t <= ms; t = GetTickCount() - start) {
        POINT p;
        if (GetCursorPos(&p) && (p.x != last.x || p.y != last.y)) {
            printf("%lu %ld %ld\n", (unsigned long)t, (long)p.x, (long)p.y);
            fflush(stdout);
            last = p;
        }
        Sleep(1);
    }
    return 0;
}

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 3 && lstrcmpA(argv[1], "track") == 0) return Track((DWORD)atol(argv[2]));
    if (argc != 2) {
        fprintf(stderr, "usage: probe state|icon|icon-delete|broadcast|track MS\n");
        return 64;
    }
    const char* cmd = argv[1];
    if (lstrcmpA(cmd, "broadcast") == 0) {
        return PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0) ? 0 : 1;
    }
    HWND tray = FindWindowW(TRAY_CLASS, NULL);
    if (!tray) {
        fprintf(stderr, "probe: no window of class TaskTrayHandle\n");
        return 2;
    }
    if (lstrcmpA(cmd, "state") == 0) return AskState(tray);
    if (lstrcmpA(cmd, "icon") == 0) return Icon(tray, NIM_MODIFY);
    if (lstrcmpA(cmd, "icon-delete") == 0) return Icon(tray, NIM_DELETE);
    fprintf(stderr, "probe: unknown command %s\n", cmd);
    return 64;
}
