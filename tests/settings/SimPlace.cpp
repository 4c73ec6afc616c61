#include "IniPlace.h"

#include "os/sim/sim.h"

namespace place {

std::string FreshDir() {
    sim::Reset();
    const std::string dir = "C:\\Settings";
    std::filesystem::create_directories(sim::HostPath(dir));
    return dir;
}

std::filesystem::path Host(const std::string& windowsPath) { return sim::HostPath(windowsPath); }

}  // namespace place
