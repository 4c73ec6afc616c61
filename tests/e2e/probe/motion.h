/* The probe's moves of the cursor and the checks judged by the record. */
#ifndef PROBE_MOTION_H
#define PROBE_MOTION_H

#include "probe_proto.h"

/* Whether CMD is one of the commands Motion runs. */
int IsMotion(const char* cmd);
/* Whether CMD judges by the record (and needs it set up). */
int NeedsRecord(const char* cmd);
/* Runs ARGV[0] with its arguments; RECORD may be NULL where not needed. */
int Motion(ProbeRecord* record, int argc, char** argv);

#endif
