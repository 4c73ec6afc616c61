// Control surface of the simulated private-profile functions, for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

// Every flush (the profile write with section, key and value all null), by
// the file name as passed, in order since sim::Reset.
std::vector<std::string> ProfileFlushes();

// Called before every profile read is answered, with the section and key as
// passed (for "what had happened when the settings were read"); nullptr
// removes it.
void OnProfileRead(std::function<void(const std::string& section, const std::string& key)> hook);

// The next `count` profile writes that change a file (count < 0: every one
// until cleared with 0) fail with `error` once `bytesWritten` bytes of the
// new text are out, as when the disk fills up. The file stays as it was.
void FailProfileWrites(std::uint32_t error, int count, std::size_t bytesWritten = 0);

}  // namespace sim
