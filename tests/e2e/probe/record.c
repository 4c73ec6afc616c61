/* The reader of the program's record; see record.h. */
#define WIN32_LEAN_AND_MEAN
#define UNICODE
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "probe_common.h"
#include "record.h"

ProbeEvent* seen;
long nseen;
ProbeEvent* states;
long nstates;
static long capStates;
long long freq;

static ProbeRecord* rec;
static long next; /* the first event not yet read */
static long capSeen;
static int overran;

long long Now(void) { return QpcNow(); }

long long After(double ms) { return Now() + (long long)(ms * (double)freq / 1000.0); }
double Span(long long from, long long to) { return (double)(to - from) * 1000.0 / (double)freq; }

static int IsMessage(const ProbeEvent* e) { return e->kind == PROBE_EV_TIMER || e->kind == PROBE_EV_MESSAGE; }

const char* KindName(long kind) {
    static const char* kinds[] = {"?", "timer", "message", "read", "set", "saver", "state"};
    return kinds[kind >= 1 && kind <= 6 ? kind : 0];
}

void RecordOpen(ProbeRecord* record) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    freq = f.QuadPart;
    rec = record;
    next = rec ? rec->claimed : 0;
}

int RecordOpened(void) { return rec != NULL; }
int RecordOverran(void) { return overran; }

void RecordDrain(void) {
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
        /* Each probe that set the record up while another ran leaves its
         * hook in the thread: the same message then comes once per hook,
         * right after the other (milliseconds apart on a loaded machine),
         * before the program's handler makes any call. Taken once: every
         * tick reads the cursor before its timer's next one. */
        if (IsMessage(e) && nseen > 0 &&
            seen[nseen - 1].kind == e->kind && seen[nseen - 1].x == e->x && Span(seen[nseen - 1].start, e->start) < 50.0) {
            ++next;
            continue;
        }
        ProbeEvent** to = e->kind == PROBE_EV_STATE ? &states : &seen;
        long* n = e->kind == PROBE_EV_STATE ? &nstates : &nseen;
        long* cap = e->kind == PROBE_EV_STATE ? &capStates : &capSeen;
        if (*n == *cap) {
            *cap = *cap ? *cap * 2 : 4096;
            *to = (ProbeEvent*)realloc(*to, (size_t)*cap * sizeof **to);
            if (!*to) {
                fprintf(stderr, "probe: out of memory\n");
                exit(70);
            }
        }
        (*to)[(*n)++] = *e;
        ++next;
    }
}

int NextTick(long* at, Tick* t) {
    for (long i = *at; i < nseen; ++i) {
        if (seen[i].kind != PROBE_EV_TIMER) continue;
        t->timer = i;
        t->first = t->last = -1;
        long j = i + 1;
        for (; j < nseen && !IsMessage(&seen[j]); ++j) {
            if (t->first < 0) t->first = j;
            t->last = j;
        }
        *at = j;
        return 1;
    }
    *at = nseen;
    return 0;
}

int TickHasSet(const Tick* t) {
    for (long i = t->first; t->first >= 0 && i <= t->last; ++i)
        if (seen[i].kind == PROBE_EV_SET) return 1;
    return 0;
}

const ProbeEvent* TickStateShown(const Tick* t) {
    if (t->first < 0) return NULL;
    for (long i = 0; i < nstates; ++i)
        if (states[i].y && states[i].start >= seen[t->first].start && states[i].start <= seen[t->last].end)
            return &states[i];
    return NULL;
}

double TickSpan(const Tick* t) { return t->first < 0 ? 0.0 : Span(seen[t->first].start, seen[t->last].end); }
