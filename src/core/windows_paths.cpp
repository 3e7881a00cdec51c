/*
 * Maps Windows path texts onto this machine's file system and finds entries there regardless of
 * ASCII letter case. gf_localPath replaces a drive by the folder that gf_driveRoot takes from the
 * drive map or, failing that, derives from SIM_INSTALL_PATH; on a Windows file system it leaves
 * the text's path alone. gf_findEntry then tries the exact spelling before it walks the names one
 * by one. The functions built on it differ in how they hand on an error: by exception or in the
 * result. The override of the drive map's path is shared between threads under a mutex.
 */
#include "core/windows_paths.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <vector>

#include "core/settings.h"
#include "core/text.h"
#include "platform/system/app_data.h"
#include "platform/system/utf8_path.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

std::mutex g_driveMapMutex;  // guards g_driveMapOverride only; taken alone
// Unset means the map in the application data folder; set to an empty path it means no map, so
// gf_driveRoot goes straight to the default.
std::optional<fs::path> g_driveMapOverride;

// Independent of the locale. Bytes of multi-byte UTF-8 characters pass unchanged, so accented
// letters still differ by case.
constexpr char lf_upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool lf_isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool lf_hasDrive(std::string_view text) {
    return text.size() >= 2 && lf_isAsciiLetter(text[0]) && text[1] == ':';
}

bool lf_equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lf_upperAscii(a[i]) != lf_upperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// The text with every backslash a slash: the separator of this machine.
std::string lf_slashes(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    return result;
}

// `root` joined with the rest of a path text after its drive or root part.
fs::path lf_below(const fs::path& root, std::string_view rest) {
    // An unmapped drive must stay empty: joined to an empty root, the rest would become a path
    // relative to the current folder.
    if (root.empty()) {
        return {};
    }
    // Joining an absolute right side would replace the root. With root "/data", "\a\b" becomes
    // "/data/a/b"; "C:a" is treated like "C:\a".
    while (!rest.empty() && gf_isPathSeparator(rest.front())) {
        rest.remove_prefix(1);
    }
    return rest.empty() ? root : root / lf_slashes(rest);
}

// A name as Windows keeps it: the trailing dots and blanks go. Names of dots only are left to the caller.
std::string lf_windowsName(std::string name) {
    // "Maps. ." becomes "Maps", while "..." has no other character and comes back whole.
    const std::size_t end = name.find_last_not_of(". ");
    if (end == std::string::npos) {
        return name;
    }
    name.erase(end + 1);
    return name;
}

fs::path lf_defaultDriveRoot() {
    std::string install = SIM_INSTALL_PATH.value();
    if (install.empty() || install.front() != '/') {
        return {};
    }
    // parent_path of "/games/sim/" would be "/games/sim"; without the trailing slash it is
    // "/games", the folder that stands for the drive.
    while (install.size() > 1 && install.back() == '/') {
        install.pop_back();
    }
    return fs::path(install).parent_path();
}

// The name in the folder that matches `name` ignoring ASCII case, the smallest in byte order; empty when
// none does. `ec` is set when the folder cannot be read for another reason than not being there.
std::string lf_caselessMatch(const fs::path& folder, const std::string& name, std::error_code& ec) {
    // Kept apart from `ec`, so that a missing folder counts as no match and not as an error.
    std::error_code listing;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, listing);
    std::string best;
    for (; !listing && it != fs::directory_iterator(); it.increment(listing)) {
        const std::string candidate = platform::utf8FromPath(it->path().filename());
        // Taking the smallest name makes the result independent of the listing order: of "data"
        // and "Data" it is "Data".
        if (lf_equalsIgnoringAsciiCase(candidate, name) && (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    if (listing && listing != std::errc::no_such_file_or_directory && listing != std::errc::not_a_directory) {
        ec = listing;
        return {};
    }
    return best;
}

}  // namespace

std::size_t gf_lastPathSeparator(std::string_view text) {
    return text.find_last_of("\\/");
}

fs::path gf_driveMapPath() {
    {
        // The lock ends with this block, before the application data folder is asked for.
        std::lock_guard lock(g_driveMapMutex);
        if (g_driveMapOverride) {
            return *g_driveMapOverride;
        }
    }
    const fs::path folder = platform::appDataFolder();
    return folder.empty() ? fs::path{} : folder / kDriveMapFileName;
}

void gf_setDriveMapPathForTests(std::optional<fs::path> path) {
    std::lock_guard lock(g_driveMapMutex);
    g_driveMapOverride = std::move(path);
}

std::optional<fs::path> gf_driveRootIn(std::string_view mapText, char letter) {
    std::optional<fs::path> root;
    const char wanted = lf_upperAscii(letter);
    while (!mapText.empty()) {
        const std::size_t end = mapText.find('\n');
        const std::string line = gf_trim(mapText.substr(0, end));
        // The last line has no line feed; adding 1 to npos would wrap to 0 and the loop would
        // never advance.
        mapText.remove_prefix(end == std::string_view::npos ? mapText.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = gf_trim(std::string_view(line).substr(0, equals));
        if (key.size() == 1 && lf_isAsciiLetter(key[0]) && lf_upperAscii(key[0]) == wanted) {
            // No early return, so the last line for a letter wins. "D=" yields an empty path, not
            // nullopt, and gf_driveRoot returns it instead of the default.
            root = fs::path(gf_trim(std::string_view(line).substr(equals + 1)));
        }
    }
    return root;
}

fs::path gf_driveRoot(char letter) {
    if (!lf_isAsciiLetter(letter)) {
        return {};
    }
    // The map is read anew on each call, so an edited map takes effect without a restart.
    const fs::path mapPath = gf_driveMapPath();
    std::error_code ec;
    if (!mapPath.empty() && fs::is_regular_file(mapPath, ec)) {
        std::ifstream in(mapPath, std::ios::binary);
        std::string text;
        char buffer[4096];
        // The final short read sets the fail state but still delivers bytes: 5000 bytes come as
        // 4096 and 904, and the count test saves the 904.
        while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
            text.append(buffer, static_cast<std::size_t>(in.gcount()));
        }
        if (std::optional<fs::path> root = gf_driveRootIn(text, letter)) {
            return *root;
        }
    }
    return lf_defaultDriveRoot();
}

fs::path gf_localPath(std::string_view windowsText) {
    if (windowsText.empty()) {
        return {};
    }
    if (platform::windowsFileSystem()) {
        return platform::pathFromUtf8(windowsText);  // the system's own paths: drives, shares and all
    }
    if (windowsText.size() >= 2 && windowsText[0] == '\\' && gf_isPathSeparator(windowsText[1])) {
        return {};  // a network path: no share of another machine is reached from here
    }
    if (lf_hasDrive(windowsText)) {
        return lf_below(gf_driveRoot(windowsText[0]), windowsText.substr(2));
    }
    // A path from the root of the current drive, which is taken to be C.
    if (windowsText[0] == '\\') {
        return lf_below(gf_driveRoot('C'), windowsText);
    }
    // Relative texts and those starting with a slash need no drive: "a\b" becomes "a/b".
    return lf_slashes(windowsText);
}

std::string gf_joinWindowsPath(std::string_view base, std::string_view relative) {
    // A second part with its own drive or root stands alone, as does any second part when the base
    // is empty.
    if (base.empty() || lf_hasDrive(relative) || (!relative.empty() && gf_isPathSeparator(relative[0]))) {
        return std::string(relative);
    }
    std::string joined(base);
    if (!gf_isPathSeparator(joined.back())) {
        // The base decides the separator: "C:\a" and "b" give "C:\a\b", "/a" and "b" give "/a/b".
        const bool windowsStyle = lf_hasDrive(base) || base.find('\\') != std::string_view::npos;
        joined += windowsStyle ? '\\' : '/';
    }
    joined += relative;
    return joined;
}

fs::path gf_findEntry(const fs::path& path, std::error_code& ec, fs::file_type* type) {
    ec.clear();
    if (type != nullptr) {
        *type = fs::file_type::not_found;
    }
    if (path.empty()) {
        return {};
    }
    const fs::path root = path.root_path();
    std::vector<std::string> names;
    for (const fs::path& element : path.relative_path()) {
        std::string name = platform::utf8FromPath(element);
        if (name.empty() || name == ".") {
            continue;
        }
        // Resolved on the text, before links are followed: "a/../b" is "b". Above an absolute root
        // it is dropped; at the start of a relative path it is kept.
        if (name == "..") {
            if (!names.empty() && names.back() != "..") {
                names.pop_back();
            } else if (root.empty()) {
                names.push_back(std::move(name));
            }
            continue;
        }
        names.push_back(lf_windowsName(std::move(name)));
    }
    fs::path exact = root;
    for (const std::string& name : names) {
        exact /= platform::pathFromUtf8(name);
    }
    // A path such as "a/.." leaves no names and means the current folder.
    if (exact.empty()) {
        exact = ".";
    }
    std::error_code status;
    const fs::file_status exactStatus = fs::status(exact, status);
    if (fs::exists(exactStatus)) {
        if (type != nullptr) {
            *type = exactStatus.type();
        }
        return exact;
    }
    // Only not found can be a matter of letter case. Another failure, such as a folder that may
    // not be entered, goes to the caller in `ec`.
    if (exactStatus.type() != fs::file_type::not_found) {
        ec = status;
        return {};
    }
    // Some name differs in letter case: walk the names one by one.
    fs::path current = root;
    for (const std::string& name : names) {
        const fs::path next =
            current.empty() ? platform::pathFromUtf8(name) : current / platform::pathFromUtf8(name);
        // The exact spelling is tried at every step, so it wins over a neighbour that differs in
        // case, and the folder is listed only when needed.
        const fs::file_status nextStatus = fs::status(next, status);
        if (fs::exists(nextStatus)) {
            current = next;
            continue;
        }
        if (nextStatus.type() != fs::file_type::not_found) {
            ec = status;
            return {};
        }
        const std::string match = lf_caselessMatch(current, name, ec);
        // Covers both outcomes: no such name, with `ec` clear, or an unreadable folder, with `ec`
        // set by lf_caselessMatch.
        if (match.empty()) {
            return {};
        }
        current = current.empty() ? platform::pathFromUtf8(match) : current / platform::pathFromUtf8(match);
    }
    // A name matched in a listing may be a dangling link, so the end of the walk is checked once
    // more.
    const fs::file_status found = fs::status(current, status);
    if (!fs::exists(found)) {
        if (found.type() != fs::file_type::not_found) {
            ec = status;
        }
        return {};
    }
    if (type != nullptr) {
        *type = found.type();
    }
    return current;
}

// An empty result means that the entry is missing; a failed look-up throws, so the two cannot be
// confused.
fs::path gf_findExistingEntry(const fs::path& path) {
    std::error_code ec;
    fs::path found = gf_findEntry(path, ec);
    if (ec) {
        throw fs::filesystem_error("status", path, ec);
    }
    return found;
}

FoundEntry gf_lookUpEntry(const fs::path& path) {
    FoundEntry entry;
    entry.found = gf_findEntry(path, entry.error, &entry.type);
    return entry;
}

std::string gf_uncheckedEntryLine(std::string_view shown, const std::error_code& error) {
    return std::string(shown) + " cannot be checked (" + error.message() + "), skipped!";
}

namespace {

// The type of what the look-up finds, from the status it took on the way.
fs::file_type lf_windowsType(const fs::path& path) {
    std::error_code ec;
    fs::file_type type = fs::file_type::not_found;
    static_cast<void>(gf_findEntry(path, ec, &type));
    if (ec) {
        throw fs::filesystem_error("status", path, ec);
    }
    return type;
}

}  // namespace

// A missing entry gives false, while one that cannot be checked throws from lf_windowsType.
bool gf_isWindowsFolder(const fs::path& path) {
    return lf_windowsType(path) == fs::file_type::directory;
}

bool gf_isWindowsFile(const fs::path& path) {
    return lf_windowsType(path) == fs::file_type::regular;
}

bool gf_listFolderInWindowsOrder(const fs::path& folder, std::vector<ListedEntry>& entries,
                                 std::error_code& ec) {
    entries.clear();
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // The name and the type the listing gives: a short name costs no allocation, a type no look-up.
        std::error_code typeError;
        fs::file_type type = fs::file_type::unknown;
        // Links are tested first because the other two tests follow them and would report the
        // target's type.
        if (it->is_symlink(typeError)) {
            type = fs::file_type::symlink;
        } else if (it->is_directory(typeError)) {
            type = fs::file_type::directory;
        } else if (it->is_regular_file(typeError)) {
            type = fs::file_type::regular;
        } else if (typeError) {
            type = fs::file_type::none;
        }
        entries.push_back({platform::utf8FileName(it->path()), type});
    }
    // A listing that breaks off halfway is discarded whole, so callers get no partial result.
    if (ec) {
        entries.clear();
        return false;
    }
    // Letters are compared in upper case, which puts "ab" before "a_": B is 0x42 and the
    // underscore 0x5F. Names equal except for case fall back to byte order, which keeps the order
    // definite.
    std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
        const std::size_t common = std::min(a.name.size(), b.name.size());
        for (std::size_t i = 0; i < common; ++i) {
            const char ca = lf_upperAscii(a.name[i]);
            const char cb = lf_upperAscii(b.name[i]);
            if (ca != cb) {
                // Where char is signed, bytes from 0x80 up would otherwise sort before ASCII.
                return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
            }
        }
        if (a.name.size() != b.name.size()) {
            return a.name.size() < b.name.size();
        }
        return a.name < b.name;
    });
    return true;
}

std::size_t gf_windowsPathLength(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 1;
        // Lead bytes outside these ranges cannot start a longer sequence and keep length 1.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        }
        bool whole = i + length <= utf8.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0U) == 0x80U;
        }
        // A broken or cut sequence counts one unit for its first byte and resumes at the next: E2
        // 82 at the end gives 2.
        if (!whole) {
            length = 1;
        }
        // Counts UTF-16 units: a four-byte character lies beyond U+FFFF and takes a surrogate
        // pair.
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

}  // namespace orv
