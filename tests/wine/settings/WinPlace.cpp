// The settings cases' place on real Windows: a new folder under the user's
// temporary folder for each case (the Wine prefix is thrown away after the run).
#include <string>

#include "IniPlace.h"

namespace place {

namespace fs = std::filesystem;

std::string FreshDir() {
    static int count = 0;
    fs::path dir = fs::temp_directory_path() / "pointrix-settings" / ("case" + std::to_string(++count));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::u8string text = dir.make_preferred().u8string();
    std::string out(text.begin(), text.end());
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

fs::path Host(const std::string& windowsPath) { return fs::path(std::u8string(windowsPath.begin(), windowsPath.end())); }

}  // namespace place
