/* The probe's checks of the program at rest (rest.c). */
#ifndef PROBE_REST_H
#define PROBE_REST_H

#include "probe_proto.h"

/* Whether CMD is one of the checks RestCheck runs; each needs the record. */
int IsRestCheck(const char* cmd);
/* Runs ARGV[0] with its arguments against RECORD. */
int RestCheck(ProbeRecord* record, int argc, char** argv);

#endif
