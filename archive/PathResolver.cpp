#include <cctype>
#include <cstdlib>
#include <system_error>

#include "archive/Archive.h"

namespace fs = std::filesystem;

namespace archive {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A component as Windows keeps it: trailing blanks and dots dropped ("." and ".." stay).
[[maybe_unused]] std::string windowsComponent(std::string c) {
    if (c == "." || c == "..") return c;
    while (!c.empty() && (c.back() == ' ' || c.back() == '.')) c.pop_back();
    return c;
}

// The entry of `dir` named `name` without regard to case; the name itself when there is none.
std::string matchEntry(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::exists(dir / name, ec)) return name;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (sameName(entry, name)) return entry;
    }
    return name;
}

}  // namespace

PathResolver& PathResolver::instance() {
    static PathResolver resolver;
    return resolver;
}

void PathResolver::setDriveRoot(const fs::path& root) { m_explicitRoot = root; }

bool PathResolver::useEnvironment() {
    if (m_explicitRoot.empty()) {
        const char* env = std::getenv("VORLIX_DRIVE_ROOT");
        if (env && *env) m_explicitRoot = env;
    }
    return hasDriveRoot();
}

fs::path PathResolver::findInstallation(const fs::path& archive) {
    // The system database lies under the first folder level of the drive, however deep the archive is: of the
    // folders above the archive that hold one, the outermost is the installation (a Sys folder deeper down, beside
    // the data, does not make the drive root move down with it).
    std::error_code ec;
    fs::path dir = fs::absolute(archive, ec).parent_path();
    fs::path found;
    while (!dir.empty()) {
        fs::path sys = dir / matchEntry(dir, "Sys");
        if (fs::is_directory(sys, ec)) {
            for (const char* name : {"VORLIX_sys.mdb", "VORLIXEXP_sys.mdb"})
                if (fs::is_regular_file(sys / matchEntry(sys, name), ec)) found = dir;
        }
        if (dir == dir.root_path()) break;
        dir = dir.parent_path();
    }
    return found;
}

bool PathResolver::discoverFrom(const fs::path& archive) {
    fs::path install = findInstallation(archive);
    if (!install.empty()) m_discoveredRoot = install.parent_path();
    return hasDriveRoot();
}

const fs::path& PathResolver::driveRoot() const { return m_explicitRoot.empty() ? m_discoveredRoot : m_explicitRoot; }

bool PathResolver::hasDriveRoot() const { return !driveRoot().empty(); }

bool PathResolver::isWindowsPath(const std::string& path) {
    bool drive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    return drive || path.find('\\') != std::string::npos;
}

fs::path PathResolver::resolve(const std::string& path) const {
#ifdef _WIN32
    // Paths are UTF-8 text; a path made from a plain string would read it in the C locale's code page.
    return fs::path(std::u8string(path.begin(), path.end()));
#else
    if (!isWindowsPath(path)) return fs::path(path);
    std::string rest = path;
    bool drive = rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':';
    if (drive) rest = rest.substr(2);
    bool absolute = drive || (!rest.empty() && (rest[0] == '\\' || rest[0] == '/'));
    fs::path out = absolute ? (hasDriveRoot() ? driveRoot() : fs::path("/")) : fs::path();
    size_t i = 0;
    while (i <= rest.size()) {
        size_t end = rest.find_first_of("\\/", i);
        if (end == std::string::npos) end = rest.size();
        std::string c = windowsComponent(rest.substr(i, end - i));
        if (!c.empty() && c != ".") {
            if (c == "..")
                out = out.parent_path();
            else
                out /= matchEntry(out.empty() ? fs::path(".") : out, c);
        }
        i = end + 1;
    }
    return out;
#endif
}

std::string PathResolver::windowsPath(const std::string& path) const {
    if (isWindowsPath(path) || !hasDriveRoot()) return path;
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec).lexically_normal();
    fs::path root = fs::absolute(driveRoot(), ec).lexically_normal();
    fs::path rel = abs.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return path;
    std::string out = "C:";
    for (const auto& c : rel)
        if (!c.empty() && c != ".") out += "\\" + c.string();
    return out;
}

}  // namespace archive
