/* Loaded into the program's GUI thread by probe.exe through a WH_GETMESSAGE
 * hook: under Wine only the owning process can read its menus and icons.
 * When the probe's question arrives, it describes the thread's open popup
 * menus and message boxes and sends the text back with WM_COPYDATA. Asked
 * to refuse, it points the exe's imports of GetCursorPos and SetCursorPos
 * at stand-ins that fail for a while, as Windows does while another desktop
 * (the lock screen, a UAC prompt) holds the input. Asked to record, it
 * writes those calls and the messages the thread takes, with their times,
 * into a ring the probe reads as the program runs; asked, its screen-saver
 * requests too, and it shows the exe auto-hide bars Wine cannot. */
#define WIN32_LEAN_AND_MEAN
#define UNICODE
#include <windows.h>

#include "probe_common.h"
#include "probe_proto.h"

typedef struct {
    WCHAR* text;
    int len;
    int cap;
} Out;

static void Put(Out* o, const WCHAR* s) {
    for (; *s; ++s) {
        if (o->len + 1 >= o->cap) return; /* truncated: the caller sees a short reply */
        o->text[o->len++] = *s;
    }
    o->text[o->len] = 0;
}

/* One reply line per field set; CR, LF, tab and backslash escaped so that a
 * text with line breaks stays on one line. */
static void PutEscaped(Out* o, const WCHAR* s) {
    WCHAR one[2] = {0, 0};
    for (; *s; ++s) {
        switch (*s) {
            case L'\r': Put(o, L"\\r"); break;
            case L'\n': Put(o, L"\\n"); break;
            case L'\t': Put(o, L"\\t"); break;
            case L'\\': Put(o, L"\\\\"); break;
            default: one[0] = *s; Put(o, one);
        }
    }
}

static void PutInt(Out* o, long v) {
    WCHAR buf[24];
    wsprintfW(buf, L"%ld", v);
    Put(o, buf);
}

/* "X Y W H" */
static void PutRect(Out* o, const RECT* r) {
    PutInt(o, r->left); Put(o, L" ");
    PutInt(o, r->top); Put(o, L" ");
    PutInt(o, r->right - r->left); Put(o, L" ");
    PutInt(o, r->bottom - r->top);
}

static void DescribeMenu(Out* o, HWND window) {
    HMENU menu = (HMENU)SendMessageW(window, MN_GETHMENU, 0, 0);
    int count = menu ? GetMenuItemCount(menu) : -1;
    Put(o, L"menu\t");
    PutInt(o, count);
    /* Which window and menu, should two ever be listed at once. */
    WCHAR ids[64];
    wsprintfW(ids, L"\t%p\t%p\n", (void*)window, (void*)menu);
    Put(o, ids);
    for (int i = 0; i < count; ++i) {
        WCHAR text[256] = L"";
        MENUITEMINFOW mii;
        ZeroMemory(&mii, sizeof mii);
        mii.cbSize = sizeof mii;
        mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
        mii.dwTypeData = text;
        mii.cch = 255;
        if (!GetMenuItemInfoW(menu, (UINT)i, TRUE, &mii)) {
            Put(o, L"item\t?\n");
            continue;
        }
        RECT r = {0, 0, 0, 0};
        GetMenuItemRect(NULL, menu, (UINT)i, &r);
        Put(o, L"item\t");
        Put(o, (mii.fType & MFT_SEPARATOR) ? L"separator" : L"string");
        Put(o, L"\t");
        /* Flags in a fixed order; "-" when none applies. */
        int any = 0;
        if (mii.fType & MFT_RADIOCHECK) { Put(o, L"radio,"); any = 1; }
        if (mii.fState & MFS_CHECKED) { Put(o, L"checked,"); any = 1; }
        if (mii.fState & MFS_DISABLED) { Put(o, L"disabled,"); any = 1; }
        if (any) o->text[--o->len] = 0;
        else Put(o, L"-");
        Put(o, L"\t");
        PutRect(o, &r);
        Put(o, L"\t");
        PutEscaped(o, text);
        Put(o, L"\n");
    }
}

/* The standard icons a message box may show, by the flag that asks for it. */
static const WCHAR* IconName(HICON icon) {
    static const struct { LPCWSTR id; const WCHAR* name; } icons[] = {
        {IDI_HAND, L"stop"}, {IDI_QUESTION, L"question"},
        {IDI_EXCLAMATION, L"warning"}, {IDI_ASTERISK, L"information"},
    };
    if (!icon) return L"none";
    for (int i = 0; i < 4; ++i)
        if (LoadIconW(NULL, icons[i].id) == icon) return icons[i].name;
    return L"other";
}

typedef struct {
    const WCHAR* icon;
    WCHAR text[2048];
    WCHAR buttons[256];
    RECT button; /* the first button's, on the screen */
} Box;

static BOOL CALLBACK BoxChild(HWND w, LPARAM lp) {
    Box* b = (Box*)lp;
    if (!IsWindowVisible(w)) return TRUE;
    if (IsClass(w, L"Static")) {
        if ((GetWindowLongW(w, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            b->icon = IconName((HICON)SendMessageW(w, STM_GETICON, 0, 0));
        } else if (GetWindowTextLengthW(w) > 0) {
            GetWindowTextW(w, b->text, 2048);
        }
    } else if (IsClass(w, L"Button")) {
        WCHAR label[64];
        GetWindowTextW(w, label, 64);
        if (!b->buttons[0]) GetWindowRect(w, &b->button);
        if (b->buttons[0]) lstrcatW(b->buttons, L",");
        if (lstrlenW(b->buttons) + lstrlenW(label) < 250) lstrcatW(b->buttons, label);
    }
    return TRUE;
}

static void DescribeBox(Out* o, HWND window) {
    static Box b;
    WCHAR title[512] = L"";
    ZeroMemory(&b, sizeof b);
    b.icon = L"none";
    GetWindowTextW(window, title, 512);
    EnumChildWindows(window, BoxChild, (LPARAM)&b);
    Put(o, L"box\t");
    PutEscaped(o, title);
    Put(o, L"\t");
    Put(o, b.icon);
    Put(o, L"\t");
    Put(o, b.buttons);
    Put(o, L"\t");
    PutRect(o, &b.button);
    Put(o, L"\t");
    PutEscaped(o, b.text);
    Put(o, L"\n");
}

static BOOL CALLBACK ThreadWindow(HWND w, LPARAM lp) {
    Out* o = (Out*)lp;
    if (!IsWindowVisible(w)) return TRUE;
    if (IsClass(w, L"#32768")) DescribeMenu(o, w);
    else if (IsClass(w, L"#32770")) DescribeBox(o, w);
    return TRUE;
}

static void Reply(HWND replyTo, const Out* o) {
    static char utf8[65536];
    int n = WideCharToMultiByte(CP_UTF8, 0, o->text, o->len, utf8, sizeof utf8, NULL, NULL);
    COPYDATASTRUCT cds = {PROBE_REPLY_TAG, (DWORD)n, utf8};
    DWORD_PTR result;
    SendMessageTimeoutW(replyTo, WM_COPYDATA, 0, (LPARAM)&cds, SMTO_ABORTIFHUNG, 5000, &result);
}

typedef BOOL(WINAPI* GetCursorPosFn)(LPPOINT);
typedef BOOL(WINAPI* SetCursorPosFn)(int, int);
static GetCursorPosFn realGetCursorPos;
static SetCursorPosFn realSetCursorPos;
static DWORD refuseCode;
static DWORD refuseUntil;
static long refusedGets, refusedSets;
static ProbeRecord* record;
static int planted;
static POINT lastRead;

/* One writer per event; the reader takes an event once its seq is set. */
static void Log(long long start, long kind, long x, long y, long ok) {
    if (!record) return;
    long n = InterlockedIncrement(&record->claimed) - 1;
    ProbeEvent* e = &record->ev[n & (PROBE_RECORD_EVENTS - 1)];
    e->start = start;
    e->end = QpcNow();
    e->kind = kind;
    e->x = x;
    e->y = y;
    e->ok = ok;
    MemoryBarrier();
    e->seq = n + 1;
}

static DWORD RefusalLeft(void) {
    LONG left = (LONG)(refuseUntil - GetTickCount());
    return left > 0 ? (DWORD)left : 0;
}

static BOOL WINAPI HookedGetCursorPos(LPPOINT p) {
    long long start = QpcNow();
    BOOL refused = RefusalLeft() != 0;
    BOOL ok = refused ? FALSE : realGetCursorPos(p);
    DWORD err = refused ? refuseCode : GetLastError();
    if (refused) ++refusedGets;
    Log(start, PROBE_EV_GET, ok && p ? p->x : 0, ok && p ? p->y : 0, ok);
    if (ok && p) lastRead = *p;
    SetLastError(err);
    return ok;
}

static BOOL Set(int x, int y) {
    long long start = QpcNow();
    BOOL refused = RefusalLeft() != 0;
    BOOL ok = refused ? FALSE : realSetCursorPos(x, y);
    DWORD err = refused ? refuseCode : GetLastError();
    if (refused) ++refusedSets;
    Log(start, PROBE_EV_SET, x, y, ok);
    SetLastError(err);
    return ok;
}

/* The reads the effects stand aside by, recorded with what they answered,
 * so that a judge can tell a tick that stood aside because Wine showed it a
 * state from one that stood aside for nothing. */
typedef SHORT(WINAPI* GetAsyncKeyStateFn)(int);
typedef BOOL(WINAPI* GetCursorInfoFn)(PCURSORINFO);
typedef BOOL(WINAPI* GetClipCursorFn)(LPRECT);
typedef BOOL(WINAPI* GetWindowRectFn)(HWND, LPRECT);
static GetAsyncKeyStateFn realGetAsyncKeyState;
static GetCursorInfoFn realGetCursorInfo;
static GetClipCursorFn realGetClipCursor;
static GetWindowRectFn realGetWindowRect;

/* Logs a state read begun at START, then gives the caller the read's own
 * error back. */
static void LogState(long long start, long which, int shown, long ok, DWORD err) {
    Log(start, PROBE_EV_STATE, which, shown, ok);
    SetLastError(err);
}

static SHORT WINAPI HookedGetAsyncKeyState(int vk) {
    const long long start = QpcNow();
    SHORT r = realGetAsyncKeyState(vk);
    const DWORD err = GetLastError();
    if (planted == PROBE_PLANT_BLIND &&
        (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || vk == VK_XBUTTON1 || vk == VK_XBUTTON2))
        r = 0;
    LogState(start, PROBE_STATE_BUTTON, (r & 0x8000) != 0, 1, err);
    return r;
}

static BOOL WINAPI HookedGetCursorInfo(PCURSORINFO info) {
    const long long start = QpcNow();
    const BOOL ok = realGetCursorInfo(info);
    LogState(start, PROBE_STATE_HIDDEN, ok && info && !(info->flags & CURSOR_SHOWING), ok, GetLastError());
    return ok;
}

static BOOL WINAPI HookedGetClipCursor(LPRECT r) {
    const long long start = QpcNow();
    const BOOL ok = realGetClipCursor(r);
    const DWORD err = GetLastError();
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int smaller = ok && r &&
                        (r->left > x || r->top > y || r->right < x + GetSystemMetrics(SM_CXVIRTUALSCREEN) ||
                         r->bottom < y + GetSystemMetrics(SM_CYVIRTUALSCREEN));
    LogState(start, PROBE_STATE_CLIP, smaller, ok, err);
    return ok;
}

static BOOL WINAPI HookedGetWindowRect(HWND w, LPRECT r) {
    const long long start = QpcNow();
    const BOOL ok = realGetWindowRect(w, r);
    const DWORD err = GetLastError();
    int covers = 0;
    MONITORINFO mi;
    mi.cbSize = sizeof mi;
    if (ok && r && GetMonitorInfoW(MonitorFromRect(r, MONITOR_DEFAULTTONEAREST), &mi))
        covers = r->left <= mi.rcMonitor.left && r->top <= mi.rcMonitor.top && r->right >= mi.rcMonitor.right &&
                 r->bottom >= mi.rcMonitor.bottom;
    LogState(start, PROBE_STATE_COVERS, covers, ok, err);
    return ok;
}

static int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

/* The planted faults act on the moves, from the tick's last read. */
static BOOL WINAPI HookedSetCursorPos(int x, int y) {
    static int gliding, glides;
    const int dx = x - lastRead.x, dy = y - lastRead.y;
    switch (planted) {
        case PROBE_PLANT_GLIDE:
            if ((dx || dy) && !gliding) ++glides;
            gliding = dx || dy;
            if (glides % 2) {
                x += Sign(dx);
                y += Sign(dy);
            }
            break;
        case PROBE_PLANT_BOUNCE:
            if (dx > 100 || dx < -100 || dy > 100 || dy < -100) {
                const POINT edge = lastRead;
                Set(x, y);
                return Set(edge.x, edge.y);
            }
            break;
        case PROBE_PLANT_STALL:
            Sleep(30);
            break;
    }
    return Set(x, y);
}

/* The screen-saver request the program sends its own window goes past the
 * thread's message hook: its SendMessageW is watched instead. */
typedef LRESULT(WINAPI* SendMessageWFn)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(WINAPI* SHAppBarMessageFn)(DWORD, PAPPBARDATA);
static SendMessageWFn realSendMessageW;
static SHAppBarMessageFn realSHAppBarMessage;
static long autoHideEdges; /* 1 << ABE_* of the edges with a bar */

static LRESULT WINAPI HookedSendMessageW(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_SCREENSAVE) Log(QpcNow(), PROBE_EV_SAVER, 0, 0, 1);
    return realSendMessageW(w, m, wp, lp);
}

/* ABM_GETAUTOHIDEBAREX: Windows 8's message, missing from older headers. */
#define PROBE_ABM_GETAUTOHIDEBAREX 11

/* A bar's window: the taskbar's where there is one, else the desktop's. */
static HWND BarWindow(void) {
    HWND bar = FindWindowW(L"Shell_TrayWnd", NULL);
    return bar ? bar : GetDesktopWindow();
}

static UINT_PTR WINAPI HookedSHAppBarMessage(DWORD m, PAPPBARDATA d) {
    if (m == PROBE_ABM_GETAUTOHIDEBAREX && d && d->uEdge <= ABE_BOTTOM && (autoHideEdges >> d->uEdge & 1))
        return (UINT_PTR)BarWindow();
    return realSHAppBarMessage(m, d);
}

/* The exe's import-address-table slot of DLL!NAME, found by the names the
 * loader keeps beside it. */
static void** ImportSlot(const char* dll, const char* name) {
    BYTE* base = (BYTE*)GetModuleHandleW(NULL);
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY* dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir->VirtualAddress) return NULL;
    for (const IMAGE_IMPORT_DESCRIPTOR* d = (const IMAGE_IMPORT_DESCRIPTOR*)(base + dir->VirtualAddress); d->Name;
         ++d) {
        if (lstrcmpiA((const char*)(base + d->Name), dll) != 0 || !d->OriginalFirstThunk) continue;
        const IMAGE_THUNK_DATA* names = (const IMAGE_THUNK_DATA*)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* n = (const IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData);
            if (lstrcmpA((const char*)n->Name, name) == 0) return (void**)&slots->u1.Function;
        }
    }
    return NULL;
}

/* Points SLOT at STANDIN; returns what it pointed at before (the real
 * function, unless it already pointed here). */
static void* Patch(void** slot, void* standin, void* real) {
    DWORD old;
    if (*slot == standin) return real;
    void* was = *slot;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return NULL;
    *slot = standin;
    VirtualProtect(slot, sizeof *slot, old, &old);
    return was;
}

/* Puts the stand-ins in the exe's import table; NULL or why not. */
static const WCHAR* HookCursorCalls(void) {
    HMODULE self;
    void** get = ImportSlot("user32.dll", "GetCursorPos");
    void** set = ImportSlot("user32.dll", "SetCursorPos");
    /* The exe's table will point into this DLL: it must outlive the hook. */
    BOOL pinned = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                     (LPCWSTR)(void*)HookedGetCursorPos, &self);
    if (!pinned) return L"cannot pin the hook DLL";
    if (!get || !set) return L"the exe does not import both cursor calls from user32";
    realGetCursorPos = (GetCursorPosFn)Patch(get, (void*)HookedGetCursorPos, (void*)realGetCursorPos);
    realSetCursorPos = (SetCursorPosFn)Patch(set, (void*)HookedSetCursorPos, (void*)realSetCursorPos);
    if (!realGetCursorPos || !realSetCursorPos) return L"cannot write the exe's import table";
    /* The state reads, where the exe imports them (scripts/check-imports
     * requires it of the shipped exe). */
    void** slot;
    if ((slot = ImportSlot("user32.dll", "GetAsyncKeyState")))
        realGetAsyncKeyState =
            (GetAsyncKeyStateFn)Patch(slot, (void*)HookedGetAsyncKeyState, (void*)realGetAsyncKeyState);
    if ((slot = ImportSlot("user32.dll", "GetCursorInfo")))
        realGetCursorInfo = (GetCursorInfoFn)Patch(slot, (void*)HookedGetCursorInfo, (void*)realGetCursorInfo);
    if ((slot = ImportSlot("user32.dll", "GetClipCursor")))
        realGetClipCursor = (GetClipCursorFn)Patch(slot, (void*)HookedGetClipCursor, (void*)realGetClipCursor);
    if ((slot = ImportSlot("user32.dll", "GetWindowRect")))
        realGetWindowRect = (GetWindowRectFn)Patch(slot, (void*)HookedGetWindowRect, (void*)realGetWindowRect);
    return NULL;
}

/* One line back: "failed\tWHY", or WHAT and up to two numbers (N of them). */
static void ReplyLine(HWND replyTo, const WCHAR* why, const WCHAR* what, int n, long a, long b) {
    static WCHAR wide[256];
    Out o = {wide, 0, 256};
    wide[0] = 0;
    Put(&o, why ? L"failed" : what);
    if (why) {
        Put(&o, L"\t");
        Put(&o, why);
    }
    for (int i = 0; !why && i < n; ++i) {
        Put(&o, L"\t");
        PutInt(&o, i == 0 ? a : b);
    }
    Put(&o, L"\n");
    Reply(replyTo, &o);
}

static void Refuse(HWND replyTo, DWORD ms, DWORD code) {
    refuseCode = code;
    refuseUntil = GetTickCount() + ms;
    refusedGets = refusedSets = 0;
    const WCHAR* why = HookCursorCalls();
    if (why) refuseUntil = GetTickCount();
    ReplyLine(replyTo, why, L"refusing", 2, (long)code, (long)ms);
}

/* The view stays mapped for the process's life: the stand-ins write to it. */
static void Record(HWND replyTo) {
    const WCHAR* why = NULL;
    if (!record) {
        HANDLE map = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, PROBE_RECORD_NAME);
        record = map ? (ProbeRecord*)MapViewOfFile(map, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof *record) : NULL;
        if (!record) why = L"cannot map the record";
        /* Every page of the ring taken into the working set at once, so that
         * the ring filling later does not look like the program growing. */
        for (SIZE_T at = 0; record && at < sizeof *record; at += 4096) (void)((volatile const char*)record)[at];
    }
    if (!why) why = HookCursorCalls();
    ReplyLine(replyTo, why, L"recording", 0, 0, 0);
}

/* Saver requests recorded from now on; auto-hide bars injected on EDGES
 * (none: the real answers). The exe that reads no bars fails the asking. */
static void Aside(HWND replyTo, long flags) {
    HMODULE self;
    const WCHAR* why = NULL;
    void** send = ImportSlot("user32.dll", "SendMessageW");
    void** bar = ImportSlot("shell32.dll", "SHAppBarMessage");
    const long edges = flags >> PROBE_ASIDE_EDGE_SHIFT & 15;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            (LPCWSTR)(void*)HookedSendMessageW, &self))
        why = L"cannot pin the hook DLL";
    else if ((flags & PROBE_ASIDE_SAVER) && !send)
        why = L"the exe does not import SendMessageW from user32";
    else if (edges && !bar)
        why = L"the exe does not import SHAppBarMessage from shell32: it reads no auto-hide bar";
    if (!why && (flags & PROBE_ASIDE_SAVER))
        realSendMessageW = (SendMessageWFn)Patch(send, (void*)HookedSendMessageW, (void*)realSendMessageW);
    if (!why && bar)
        realSHAppBarMessage =
            (SHAppBarMessageFn)Patch(bar, (void*)HookedSHAppBarMessage, (void*)realSHAppBarMessage);
    if (!why && (((flags & PROBE_ASIDE_SAVER) && !realSendMessageW) || (bar && !realSHAppBarMessage)))
        why = L"cannot write the exe's import table";
    if (!why) autoHideEdges = edges;
    ReplyLine(replyTo, why, L"aside", 1, edges, 0);
}

static void Plant(HWND replyTo, int fault) {
    const WCHAR* why = HookCursorCalls();
    if (!why) planted = fault;
    ReplyLine(replyTo, why, L"planted", 1, fault, 0);
}

static void Answer(HWND replyTo) {
    static WCHAR wide[16384];
    Out o = {wide, 0, 16384};
    wide[0] = 0;
    Put(&o, L"thread\t");
    PutInt(&o, (long)GetCurrentThreadId());
    Put(&o, L"\n");
    if (refuseCode) {
        Put(&o, L"refusal\t");
        PutInt(&o, (long)refuseCode);
        Put(&o, L"\t");
        PutInt(&o, (long)RefusalLeft());
        Put(&o, L"\t");
        PutInt(&o, refusedGets);
        Put(&o, L"\t");
        PutInt(&o, refusedSets);
        Put(&o, L"\n");
    }
    EnumThreadWindows(GetCurrentThreadId(), ThreadWindow, (LPARAM)&o);
    Reply(replyTo, &o);
}

__declspec(dllexport) LRESULT CALLBACK ProbeGetMessage(int code, WPARAM removed, LPARAM lp) {
    MSG* msg = (MSG*)lp;
    static UINT ask, refuse, rec, plant, aside;
    if (!ask) ask = RegisterWindowMessageW(PROBE_ASK_MESSAGE);
    if (!refuse) refuse = RegisterWindowMessageW(PROBE_REFUSE_MESSAGE);
    if (!rec) rec = RegisterWindowMessageW(PROBE_RECORD_MESSAGE);
    if (!plant) plant = RegisterWindowMessageW(PROBE_PLANT_MESSAGE);
    if (!aside) aside = RegisterWindowMessageW(PROBE_ASIDE_MESSAGE);
    /* A peek without removal comes again with removal: note it once. */
    if (code == HC_ACTION && removed == PM_REMOVE) {
        long long t = QpcNow();
        if (msg->message == WM_TIMER) Log(t, PROBE_EV_TIMER, (long)msg->wParam, 0, 1);
        else Log(t, PROBE_EV_MESSAGE, (long)msg->message, 0, 1);
    }
    if (code == HC_ACTION && removed == PM_REMOVE && msg->message == ask) {
        Answer((HWND)msg->wParam);
        msg->message = WM_NULL;
    } else if (code == HC_ACTION && removed == PM_REMOVE && msg->message == refuse) {
        Refuse((HWND)msg->wParam, (DWORD)((ULONGLONG)msg->lParam >> 32), (DWORD)msg->lParam);
        msg->message = WM_NULL;
    } else if (code == HC_ACTION && removed == PM_REMOVE && msg->message == rec) {
        Record((HWND)msg->wParam);
        msg->message = WM_NULL;
    } else if (code == HC_ACTION && removed == PM_REMOVE && msg->message == plant) {
        Plant((HWND)msg->wParam, (int)msg->lParam);
        msg->message = WM_NULL;
    } else if (code == HC_ACTION && removed == PM_REMOVE && msg->message == aside) {
        Aside((HWND)msg->wParam, (long)msg->lParam);
        msg->message = WM_NULL;
    }
    return CallNextHookEx(NULL, code, removed, lp);
}
