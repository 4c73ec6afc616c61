// What the simulator's parts (core, profile, shell) share behind the test API.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "os/os.h"

namespace sim::internal {

// The lock that guards the core's state (clock, queue, windows, threads).
// Other parts keep their own state under their own lock; whoever holds this
// one must not call os:: or sim:: functions (they take it), except Now,
// OnMainThread and HostPath below, which never do.
std::mutex& Lock();

// Called by sim::Reset after the core is fresh, in order of registration.
// Register from a namespace-scope initialiser:
//   const bool registered = (sim::internal::RegisterResetHook(&ResetMine), true);
void RegisterResetHook(void (*hook)());

// The virtual clock (ms since Reset); safe from any thread.
std::uint64_t Now();

// True on the thread that called sim::Reset.
bool OnMainThread();

// Where a Windows path of the simulated machine lives on the host (same as
// sim::HostPath).
std::string HostPath(const std::string& windowsPath);

// Counts one call of a read (sim::Read, by number) and says whether a test
// made it fail. Takes the core's lock.
bool TakeRead(int read);

}  // namespace sim::internal
