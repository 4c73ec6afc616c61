// What the simulator's parts (core, profile, shell) share behind the test API.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "os/os.h"

namespace sim::internal {

// The one lock that guards the machine's core state (clock, queue, windows,
// threads). Parts with their own state may keep their own lock, but must
// never call an os:: or sim:: function while holding it... except through
// the functions below, which take nothing but their own short locks.
std::mutex& Lock();

// Called by sim::Reset after the core is fresh, in order of registration.
// Register from a namespace-scope initialiser:
//   const bool registered = (sim::internal::RegisterResetHook(&ResetMine), true);
void RegisterResetHook(void (*hook)());

// The virtual clock (ms since Reset).
std::uint64_t Now();

// True on the thread that called sim::Reset.
bool OnMainThread();

// Where a Windows path of the simulated machine lives on the host (same as
// sim::HostPath).
std::string HostPath(const std::string& windowsPath);

}  // namespace sim::internal
