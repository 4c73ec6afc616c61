/* The probe's checks of the program at rest (rest.c), judged by the
 * program's own record (record.h); each takes its N arguments. */
#ifndef PROBE_REST_H
#define PROBE_REST_H

int CmdQuiet(int n, char** a);
int CmdWake(int n, char** a);
int CmdWarp(int n, char** a);

#endif
