/* Small helpers of the Windows-side test tools (probe.c, record.c, meter.c
 * and the hook DLL): one copy, inline, so that each tool stays one file. */
#ifndef PROBE_COMMON_H
#define PROBE_COMMON_H

#include <windows.h>
#include <shellapi.h>

/* QueryPerformanceCounter's count: one clock for every process. */
static inline long long QpcNow(void) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

/* The id of the process that owns window W (0 if none). */
static inline DWORD WindowPid(HWND w) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid;
}

static inline BOOL IsClass(HWND w, const WCHAR* name) {
    WCHAR cls[64];
    return GetClassNameW(w, cls, 64) > 0 && lstrcmpiW(cls, name) == 0;
}

/* WHAT (NIM_MODIFY or NIM_DELETE) on icon 1 of window W, changing nothing
 * else: a modify succeeds only for an icon the shell holds. */
static inline BOOL TrayIconCall(HWND w, DWORD what) {
    NOTIFYICONDATAW nid;
    ZeroMemory(&nid, sizeof nid);
    nid.cbSize = sizeof nid;
    nid.hWnd = w;
    nid.uID = 1;
    return Shell_NotifyIconW(what, &nid);
}

#endif
