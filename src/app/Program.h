// The program block.
#pragma once

// The claim of the one Pointrix of a log-on session. "Local\": the
// session's own namespace, so that other sessions (other users signed in at
// the same time, remote desktops) are not affected; the GUID keeps it clear of
// other programs' names.
inline constexpr const char* kSessionMutexName = "Local\\Pointrix-0589c582-8c81-43d5-801d-3ac4a85f143e";

// Runs the program to its end and gives the exit code. A start while another
// Pointrix of the session runs ends at once and makes nothing.
int RunProgram();
