/* The probe's moves of the cursor and the checks judged by the program's
 * own record (record.h). */
#ifndef PROBE_MOTION_H
#define PROBE_MOTION_H

#include "probe_proto.h"

/* Before a command: reads RECORD (NULL where the command needs none) and,
 * with MOVER, reaches the X mover; 0 and the fault printed if it cannot. */
int MotionBegin(ProbeRecord* record, int mover);
/* After it: RC, or 1 where the record ran over and RC was a pass or a race. */
int MotionEnd(int rc);

/* Each takes its N arguments (see the usage in probe.c). */
int CmdRest(int n, char** a);
int CmdWrap(int n, char** a);
int CmdPush(int n, char** a);
int CmdVPush(int n, char** a);
int CmdCreep(int n, char** a);
int CmdSettle(int n, char** a);
int CmdStroke(int n, char** a);
int CmdMove(int n, char** a);
int CmdReach(int n, char** a);
int CmdRecord(int n, char** a);

/* Shared with the checks of aside.c. Times are the record's clock; ORIGIN
 * is what Ms counts from. */
#include <windows.h>
#include "record.h"
extern long long origin;
double Ms(long long t);
POINT Pos(void);
/* About a millisecond, reading the record meanwhile. */
void Step(void);
/* Until the cursor has rested STILL ms (0 after LIMIT ms); *AT where. */
int Settle(DWORD still, DWORD limit, POINT* at);
/* Until a gap between the program's ticks (at once when none runs). */
void WaitGap(void);
/* Until the program's thread takes a message begun after T (1.5 s at most). */
void AwaitNextMessage(long long t);
/* The program's moves of the cursor after T0, as "fault:" lines. */
void PrintSets(long long t0);
void PrintTick(const char* lead, const Tick* t);
/* The X mover's moves and buttons (1 left, 2 middle, 3 right); 0 and the
 * fault printed when it failed. T0 and T1 around the request. */
int Move(long x, long y, long long* t0, long long* t1);
int MoverButton(int button, int down, long long* t0, long long* t1);
/* "rest X Y MS": 0 once the cursor put there stayed MS ms. */
int Rest(long x, long y, DWORD ms);

#endif
