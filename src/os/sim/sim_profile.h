// Control surface of the simulated private-profile functions, for tests.
#pragma once

#include <string>
#include <vector>

namespace sim {

// Every flush (the profile write with section, key and value all null), by
// the file name as passed, in order since sim::Reset.
std::vector<std::string> ProfileFlushes();

}  // namespace sim
