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

#endif
