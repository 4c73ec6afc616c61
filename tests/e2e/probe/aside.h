/* The probe's checks that the effects stand aside (aside.c); each takes its
 * N arguments (see the usage in probe.c). */
#ifndef PROBE_ASIDE_H
#define PROBE_ASIDE_H

#include <windows.h>

int CmdAside(int n, char** a);
int CmdAsideGlide(int n, char** a);
int CmdAutohide(int n, char** a);
int CmdDesktop(int n, char** a);
int CmdOther(int n, char** a);

/* probe.c's line to the hook in the program's thread: posts MESSAGE with LP
 * and returns the hook's answer (NUL-ended), or NULL without one. */
const char* HookRequest(const WCHAR* message, LPARAM lp);

#endif
