/* What probe.exe and the hook it loads into the program agree on. */
#ifndef PROBE_PROTO_H
#define PROBE_PROTO_H

/* Posted to the program's tray window, wParam = the window to answer to. */
#define PROBE_ASK_MESSAGE L"PointrixProbeAsk"
/* Posted likewise; lParam = milliseconds << 32 | error code. The program's
 * cursor calls fail with that code until the time is up. */
#define PROBE_REFUSE_MESSAGE L"PointrixProbeRefuse"
/* Posted likewise: from now on the hook writes the program's cursor calls
 * and the messages its thread takes into the shared record below. */
#define PROBE_RECORD_MESSAGE L"PointrixProbeRecord"
/* Posted likewise, lParam = one of the faults below: from now on the
 * program's cursor calls go wrong in that way, so that the end-to-end judges
 * can be shown to fail a program that has the fault. */
#define PROBE_PLANT_MESSAGE L"PointrixProbePlant"
enum {
    PROBE_PLANT_NONE,
    PROBE_PLANT_GLIDE,  /* every other glide steps 1 px too far each tick */
    PROBE_PLANT_BOUNCE, /* a wrap's move is followed, in the same tick, by one back to the edge */
    PROBE_PLANT_STALL,  /* every move waits 30 ms after the tick's reads */
    PROBE_PLANT_BLIND,  /* GetAsyncKeyState answers every mouse button up */
};
/* Posted likewise, lParam = PROBE_ASIDE_SAVER and/or auto-hide edges
 * (1 << ABE_LEFT ... 1 << ABE_BOTTOM) << PROBE_ASIDE_EDGE_SHIFT: from now on
 * the program's screen-saver requests go into the record, and the exe's
 * SHAppBarMessage(ABM_GETAUTOHIDEBAREX) finds an auto-hide bar on those edges
 * of every monitor (none: the real answer), a state Wine cannot show. */
#define PROBE_ASIDE_MESSAGE L"PointrixProbeAside"
#define PROBE_ASIDE_SAVER 1
#define PROBE_ASIDE_EDGE_SHIFT 8
/* dwData of the WM_COPYDATA answer: UTF-8 text, one line per open menu,
 * menu item or message box, or the refusal set up. */
#define PROBE_REPLY_TAG 0x50525842u

/* The record: a ring both processes map by name. Its times are
 * QueryPerformanceCounter's, one clock for the probe and the program. */
#define PROBE_RECORD_NAME L"Local\\PointrixProbeRecord"
#define PROBE_RECORD_EVENTS 65536 /* a power of two */

enum {
    PROBE_EV_TIMER = 1, /* the thread took a WM_TIMER: x = its wParam */
    PROBE_EV_MESSAGE,   /* the thread took another message: x = its number */
    PROBE_EV_GET,       /* GetCursorPos: x, y as read, ok its result */
    PROBE_EV_SET,       /* SetCursorPos: x, y as asked, ok its result */
    PROBE_EV_SAVER,     /* a screen-saver request (WM_SYSCOMMAND, SC_SCREENSAVE) sent */
    PROBE_EV_STATE,     /* a read of a state the effects stand aside in: x = PROBE_STATE_*,
                           y = 1 when the answer shows the state, ok its result */
};
enum {
    PROBE_STATE_BUTTON = 1, /* GetAsyncKeyState of a mouse button: down */
    PROBE_STATE_HIDDEN,     /* GetCursorInfo: not showing */
    PROBE_STATE_CLIP,       /* GetClipCursor: smaller than the virtual screen */
    PROBE_STATE_COVERS,     /* GetWindowRect: the window covers the monitor it is most on */
};

typedef struct {
    long long start, end; /* around the call; equal for a message */
    long kind, x, y, ok;
    volatile long seq; /* the event's number + 1, written last */
    long pad;
} ProbeEvent;

typedef struct {
    volatile long claimed; /* events numbered so far */
    long pad;
    ProbeEvent ev[PROBE_RECORD_EVENTS];
} ProbeRecord;

#endif
