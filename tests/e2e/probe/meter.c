/* What a resident program costs, read from the Windows side. A console
 * program run on the program's Wine desktop:
 *
 *   meter stats EXE...    one line per running process of each EXE (file
 *                         name, any case): "EXE pid=N ws=B commit=B threads=N
 *                         windows=N children=N msgwindows=N handles=N gdi=N
 *                         user=N"; B in bytes. A count the system answers
 *                         with 0 is printed as "-": a running GUI process
 *                         always holds handles and USER objects, so a 0 is
 *                         not a figure (Wine 8 answers 0 for all three).
 *   meter windows EXE     the process's windows, one a line:
 *                         "top|child|message CLASS visible|hidden"
 *   meter modules EXE     its loaded modules, one a line: "BYTES NAME"
 *   meter icon CLASS      exit 0 when the shell holds the icon (uID 1) of a
 *                         window of CLASS, 1 if not
 *   meter launch CLASS EXE [ARG]
 *                         starts EXE and prints the milliseconds from the
 *                         start to: its first window of any class, its first
 *                         window of CLASS, and the shell holding the icon
 *                         (uID 1) of that window ("first=MS window=MS
 *                         icon=MS"); then deletes the icon, ends the process
 *                         and waits for its end.
 *
 * Exit 2: no such process (stats, windows, modules), no window of CLASS
 * (icon) or no icon in time (launch). */
#define WIN32_LEAN_AND_MEAN
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <stdio.h>
#include <tlhelp32.h>

#include "probe_common.h"

#define MAX_PIDS 16

typedef struct {
    DWORD pid;
    int top, children, message;
    int list; /* print each window */
} WindowCount;

static void Describe(const WindowCount* wc, HWND w, const char* kind) {
    if (!wc->list) return;
    WCHAR cls[128] = L"?";
    GetClassNameW(w, cls, 128);
    printf("%s %ls %s\n", kind, cls, IsWindowVisible(w) ? "visible" : "hidden");
}

static BOOL Owned(const WindowCount* wc, HWND w) { return WindowPid(w) == wc->pid; }

static BOOL CALLBACK CountChild(HWND w, LPARAM lp) {
    WindowCount* wc = (WindowCount*)lp;
    if (Owned(wc, w)) {
        ++wc->children;
        Describe(wc, w, "child");
    }
    return TRUE;
}

static BOOL CALLBACK CountTop(HWND w, LPARAM lp) {
    WindowCount* wc = (WindowCount*)lp;
    if (Owned(wc, w)) {
        ++wc->top;
        Describe(wc, w, "top");
        EnumChildWindows(w, CountChild, lp);
    }
    return TRUE;
}

/* Top-level, child and message-only windows of the process. */
static void CountWindows(WindowCount* wc) {
    EnumWindows(CountTop, (LPARAM)wc);
    for (HWND w = FindWindowExW(HWND_MESSAGE, NULL, NULL, NULL); w; w = FindWindowExW(HWND_MESSAGE, w, NULL, NULL)) {
        if (!Owned(wc, w)) continue;
        ++wc->message;
        Describe(wc, w, "message");
        EnumChildWindows(w, CountChild, (LPARAM)wc);
    }
}

/* The processes running EXE; returns how many (at most MAX_PIDS), with
 * their thread counts. */
static int FindProcesses(const WCHAR* exe, DWORD* pids, DWORD* threads) {
    int n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W pe;
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32FirstW(snap, &pe); ok && n < MAX_PIDS; ok = Process32NextW(snap, &pe)) {
        if (lstrcmpiW(pe.szExeFile, exe) != 0) continue;
        pids[n] = pe.th32ProcessID;
        threads[n] = pe.cntThreads;
        ++n;
    }
    CloseHandle(snap);
    return n;
}

static void PrintCount(const char* name, DWORD value) {
    if (value)
        printf(" %s=%lu", name, (unsigned long)value);
    else
        printf(" %s=-", name);
}

static int Stats(int count, WCHAR** exes) {
    int rc = 0;
    for (int i = 0; i < count; ++i) {
        DWORD pids[MAX_PIDS], threads[MAX_PIDS];
        const int n = FindProcesses(exes[i], pids, threads);
        if (n == 0) {
            fprintf(stderr, "meter: no process %ls\n", exes[i]);
            rc = 2;
        }
        for (int k = 0; k < n; ++k) {
            HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pids[k]);
            PROCESS_MEMORY_COUNTERS pmc;
            ZeroMemory(&pmc, sizeof pmc);
            pmc.cb = sizeof pmc;
            if (!p || !GetProcessMemoryInfo(p, &pmc, sizeof pmc)) {
                fprintf(stderr, "meter: cannot read process %lu (%lu)\n", (unsigned long)pids[k], GetLastError());
                if (p) CloseHandle(p);
                rc = 1;
                continue;
            }
            DWORD handles = 0;
            if (!GetProcessHandleCount(p, &handles)) handles = 0;
            const DWORD gdi = GetGuiResources(p, GR_GDIOBJECTS);
            const DWORD user = GetGuiResources(p, GR_USEROBJECTS);
            CloseHandle(p);
            WindowCount wc = {pids[k], 0, 0, 0, 0};
            CountWindows(&wc);
            printf("%ls pid=%lu ws=%llu commit=%llu threads=%lu windows=%d children=%d msgwindows=%d", exes[i],
                   (unsigned long)pids[k], (unsigned long long)pmc.WorkingSetSize,
                   (unsigned long long)pmc.PagefileUsage, (unsigned long)threads[k], wc.top, wc.children,
                   wc.message);
            PrintCount("handles", handles);
            PrintCount("gdi", gdi);
            PrintCount("user", user);
            putchar('\n');
        }
    }
    return rc;
}

static int OnlyProcess(const WCHAR* exe, DWORD* pid) {
    DWORD pids[MAX_PIDS], threads[MAX_PIDS];
    const int n = FindProcesses(exe, pids, threads);
    if (n != 1) {
        fprintf(stderr, "meter: %d processes %ls, expected one\n", n, exe);
        return 2;
    }
    *pid = pids[0];
    return 0;
}

static int Windows(const WCHAR* exe) {
    WindowCount wc = {0, 0, 0, 0, 1};
    int rc = OnlyProcess(exe, &wc.pid);
    if (rc) return rc;
    CountWindows(&wc);
    return 0;
}

static int Modules(const WCHAR* exe) {
    DWORD pid;
    int rc = OnlyProcess(exe, &pid);
    if (rc) return rc;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snap == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "meter: no module list (%lu)\n", GetLastError());
        return 1;
    }
    MODULEENTRY32W me;
    me.dwSize = sizeof me;
    for (BOOL ok = Module32FirstW(snap, &me); ok; ok = Module32NextW(snap, &me))
        printf("%lu %ls\n", (unsigned long)me.modBaseSize, me.szModule);
    CloseHandle(snap);
    return 0;
}

/* ---- launch ---------------------------------------------------------------- */

typedef struct {
    DWORD pid;
    BOOL any;
} AnyWindow;

static BOOL CALLBACK FindAny(HWND w, LPARAM lp) {
    AnyWindow* a = (AnyWindow*)lp;
    if (WindowPid(w) == a->pid) {
        a->any = TRUE;
        return FALSE;
    }
    return TRUE;
}

static BOOL HasWindow(DWORD pid) {
    AnyWindow a = {pid, FALSE};
    EnumWindows(FindAny, (LPARAM)&a);
    for (HWND w = FindWindowExW(HWND_MESSAGE, NULL, NULL, NULL); w && !a.any;
         w = FindWindowExW(HWND_MESSAGE, w, NULL, NULL))
        FindAny(w, (LPARAM)&a);
    return a.any;
}

/* The windows of CLASS, top-level and message-only; returns how many. */
static int WindowsOfClass(const WCHAR* cls, HWND* out, int max) {
    HWND parents[2] = {NULL, HWND_MESSAGE};
    int n = 0;
    for (int i = 0; i < 2; ++i)
        for (HWND w = FindWindowExW(parents[i], NULL, cls, NULL); w && n < max; w = FindWindowExW(parents[i], w, cls, NULL))
            out[n++] = w;
    return n;
}

static HWND WindowOf(DWORD pid, const WCHAR* cls) {
    HWND ws[MAX_PIDS];
    const int n = WindowsOfClass(cls, ws, MAX_PIDS);
    for (int i = 0; i < n; ++i)
        if (WindowPid(ws[i]) == pid) return ws[i];
    return NULL;
}

static int Icon(const WCHAR* cls) {
    HWND ws[MAX_PIDS];
    const int n = WindowsOfClass(cls, ws, MAX_PIDS);
    for (int i = 0; i < n; ++i)
        if (TrayIconCall(ws[i], NIM_MODIFY)) return 0;
    return n ? 1 : 2;
}

static double Since(LARGE_INTEGER start) {
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return (double)(now.QuadPart - start.QuadPart) * 1000.0 / (double)freq.QuadPart;
}

static int Launch(const WCHAR* cls, const WCHAR* exe, const WCHAR* arg) {
    WCHAR cmd[2 * MAX_PATH + 8];
    wsprintfW(cmd, arg ? L"\"%s\" %s" : L"\"%s\"", exe, arg);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(NULL, cmd, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "meter: cannot start %ls (%lu)\n", exe, GetLastError());
        return 1;
    }
    double first = -1, window = -1, icon = -1;
    HWND w = NULL;
    /* Each poll is a few calls to the server; a millisecond apart the
     * watcher costs both sides alike and reads each moment within ~1 ms. */
    while (icon < 0 && Since(start) < 60000) {
        if (first < 0 && HasWindow(pi.dwProcessId)) first = Since(start);
        if (first >= 0 && !w && (w = WindowOf(pi.dwProcessId, cls)) != NULL) window = Since(start);
        if (w && TrayIconCall(w, NIM_MODIFY)) icon = Since(start);
        if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
    }
    if (w) TrayIconCall(w, NIM_DELETE);
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (icon < 0) {
        fprintf(stderr, "meter: %ls showed no icon (first window %.1f ms, %ls %.1f ms)\n", exe, first, cls, window);
        return 2;
    }
    printf("first=%.1f window=%.1f icon=%.1f\n", first, window, icon);
    return 0;
}

int wmain(int argc, WCHAR** argv) {
    if (argc >= 3 && lstrcmpW(argv[1], L"stats") == 0) return Stats(argc - 2, argv + 2);
    if (argc == 3 && lstrcmpW(argv[1], L"windows") == 0) return Windows(argv[2]);
    if (argc == 3 && lstrcmpW(argv[1], L"modules") == 0) return Modules(argv[2]);
    if (argc == 3 && lstrcmpW(argv[1], L"icon") == 0) return Icon(argv[2]);
    if ((argc == 4 || argc == 5) && lstrcmpW(argv[1], L"launch") == 0)
        return Launch(argv[2], argv[3], argc == 5 ? argv[4] : NULL);
    fprintf(stderr, "usage: meter stats EXE... | windows EXE | modules EXE | icon CLASS | launch CLASS EXE [ARG]\n");
    return 64;
}
