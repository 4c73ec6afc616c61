/* The program's own record (probe_hook.c), read as the program runs: every
 * message its GUI thread took and every cursor call its exe made, in order,
 * on QueryPerformanceCounter's clock, the one clock of both processes. */
#ifndef PROBE_RECORD_H
#define PROBE_RECORD_H

#include "probe_proto.h"

/* Every event read since RecordOpen, oldest first, but the state reads. */
extern ProbeEvent* seen;
extern long nseen;
/* The state reads (PROBE_EV_STATE), kept apart: the ticks' calls in seen
 * are the cursor calls alone. */
extern ProbeEvent* states;
extern long nstates;
/* Counts per second of the clock. */
extern long long freq;

/* From now on reads the events written to RECORD (NULL: none, and every
 * question below answers as for an empty record). */
void RecordOpen(ProbeRecord* record);
/* Takes in the events written since the last call. Exits 70 out of memory. */
void RecordDrain(void);
/* Whether the ring ran over events before they were read: judging from it
 * would miss them. */
int RecordOverran(void);
int RecordOpened(void);

long long Now(void);
long long After(double ms);
double Span(long long from, long long to); /* in ms */
/* An event's kind as the record command prints it: timer, message, read, set, saver. */
const char* KindName(long kind);

/* A tick: a WM_TIMER the program's thread took and the cursor calls it
 * made before the thread took its next message. first < 0: no call. */
typedef struct {
    long timer, first, last;
} Tick;

/* The tick after *AT (start with *AT = 0) among the events read: 1 and *T,
 * with *AT moved on; 0 at the end of what was read. The last tick read may
 * still be under way. */
int NextTick(long* at, Tick* t);
int TickHasSet(const Tick* t);
/* The first state read begun within tick T's calls whose answer showed a
 * state, or NULL. */
const ProbeEvent* TickStateShown(const Tick* t);
/* The tick's first-to-last call time, in ms (0 without calls). */
double TickSpan(const Tick* t);

#endif
