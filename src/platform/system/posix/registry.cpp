/*
 * Answers registry-style open, read and close calls from a text file. Opening a key parses the
 * store and keeps a copy of the matching section's values under a fresh handle; reads look only at
 * that copy, so a later change of the file shows only in keys opened afterwards. Paths and names
 * are folded both when stored and when looked up, which is what makes them match. The same line
 * reader also parses a text already in memory.
 */
#include "platform/system/registry_store.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/app_data.h"
#include "platform/system/code_pages.h"
#include "platform/system/win_error.h"

namespace orv::platform {

namespace {

struct Value {
    RegType type = RegType::none;
    std::vector<std::byte> bytes;
};

// The values of one key, by their case-folded names.
using KeyValues = std::map<std::u16string, Value>;

struct Registry {
    std::mutex mutex;  // guards the members below; taken alone, never while reading the store file
    std::optional<std::filesystem::path> storeOverride;
    // Each handle owns its own copy of the values, so a key opened twice has two entries, and each
    // must be closed.
    std::map<RegHandle, KeyValues> openKeys;
    // Only counts up, so a closed handle stays unknown instead of reaching a key opened later.
    std::uintptr_t nextHandle = 0x100;  // above the predefined root keys
};

// Reached through a function so that keys can be opened during static initialisation of other files.
Registry& registry() {
    static Registry instance;
    return instance;
}

// Changes only the letters A to Z; other characters, accented capitals included, stay as they are
// and so compare exactly.
std::u16string foldCase(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return folded;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Converts in two passes: the first, with no output buffer, yields the length, and the second
// fills a string of that size.
std::optional<std::u16string> toUtf16(std::string_view utf8) {
    const ConversionCount counted = utf8ToUtf16(utf8, {});
    if (counted.error != kErrorSuccess) {
        return std::nullopt;
    }
    std::u16string wide(static_cast<std::size_t>(counted.length), u'\0');
    if (utf8ToUtf16(utf8, wide).error != kErrorSuccess) {
        return std::nullopt;
    }
    return wide;
}

// A value line "name=type:data" of the store; std::nullopt for a line of another form.
std::optional<std::pair<std::u16string, Value>> parseValueLine(std::string_view line) {
    // The first '=' ends the name and the first ':' after it ends the type, so the data may
    // contain both: "SetupPath=sz:D:\Prepar3D v5\" gives the data "D:\Prepar3D v5\".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(equals + 1);
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto name = toUtf16(trimBlanks(line.substr(0, equals)));
    const std::string_view type = trimBlanks(rest.substr(0, colon));
    // Left untrimmed, because blanks belong to a string; the dword branch trims its own copy.
    const std::string_view data = rest.substr(colon + 1);
    if (!name) {
        return std::nullopt;
    }
    Value value;
    if (type == "sz") {
        const auto text = toUtf16(data);
        if (!text) {
            return std::nullopt;
        }
        value.type = RegType::sz;
        // resize() fills with zero bytes, so the terminator needs no write of its own: "ab" takes
        // (2 + 1) * 2 = 6 bytes, of which the copy below sets 4.
        value.bytes.resize((text->size() + 1) * sizeof(char16_t));  // with the terminating null unit
        std::memcpy(value.bytes.data(), text->data(), text->size() * sizeof(char16_t));
    } else if (type == "dword") {
        const std::string_view digits = trimBlanks(data);
        std::uint32_t number = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The number must use up all the digits: "5x" stops early, 4294967296 is out of range, and
        // a sign is not accepted for an unsigned number. Each makes the line invalid.
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) {
            return std::nullopt;
        }
        value.type = RegType::dword;
        value.bytes.resize(sizeof number);
        std::memcpy(value.bytes.data(), &number, sizeof number);
    } else {
        return std::nullopt;
    }
    return std::pair{foldCase(*name), std::move(value)};
}

// Reads the store line by line for the values of one key (the file reading and the text entry share it).
class KeyReader {
  public:
    // The path must already be folded, since line() folds only the header it compares with it.
    explicit KeyReader(std::u16string foldedPath) : m_foldedPath(std::move(foldedPath)) {}

    // One line of the store, without its line end (a CR before it is dropped here).
    void line(std::string_view line) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::string_view trimmed = trimBlanks(line);
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
            return;
        }
        if (trimmed.front() == '[' && trimmed.back() == ']' && trimmed.size() >= 2) {
            const auto path = toUtf16(trimBlanks(trimmed.substr(1, trimmed.size() - 2)));
            // A header that is not valid UTF-8 also ends the current section, so the values below
            // it do not land in the key before it.
            m_inKey = path && foldCase(*path) == m_foldedPath;
            // Created once, at the first matching header: a section without values still counts as
            // an existing key, and a repeated section adds to the first.
            if (m_inKey && !m_key) {
                m_key.emplace();
            }
            return;
        }
        if (m_inKey) {
            // Takes the line untrimmed, so that blanks at the end of a string value survive.
            if (auto value = parseValueLine(line)) {
                (*m_key)[std::move(value->first)] = std::move(value->second);
            }
        }
    }

    // The key's values, or std::nullopt when the store had no section for it.
    std::optional<KeyValues> take() { return std::move(m_key); }

  private:
    const std::u16string m_foldedPath;
    // Empty until a matching header is seen, which tells a missing key from one without values.
    std::optional<KeyValues> m_key;
    bool m_inKey = false;
};

// The values of the key at `foldedPath`, or std::nullopt when the store has no section for it.
std::optional<KeyValues> readKey(const std::filesystem::path& store, const std::u16string& foldedPath) {
    std::ifstream in(store, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    KeyReader reader(foldedPath);
    std::string line;
    while (std::getline(in, line)) {
        reader.line(line);
    }
    return reader.take();
}

}  // namespace

bool isPredefinedRegKey(RegHandle key) {
    // Covers the values 1 to 9; the null handle 0 and opened handles, from 0x100 up, fall outside.
    return key >= kHkeyClassesRoot && key <= kHkeyPerformanceNlstext;
}

std::int32_t regOpenKeyEx(RegHandle parent, std::u16string_view subKey, std::uint32_t /*options*/,
                          std::uint32_t /*access*/, RegHandle* result) {
    if (result == nullptr) {
        return kErrorInvalidParameter;
    }
    *result = kNullRegHandle;
    // An opened key is not accepted as a parent, so `subKey` has to be the whole path below the
    // root.
    if (!isPredefinedRegKey(parent)) {
        return kErrorInvalidHandle;
    }
    if (parent != kHkeyLocalMachine) {
        return kErrorFileNotFound;  // the other root keys are empty here
    }
    const std::filesystem::path store = registryStorePath();
    if (store.empty()) {
        return kErrorFileNotFound;
    }
    // Must run before the lock is taken: a slow file then does not hold up other callers.
    // registryStorePath() above locks the same non-recursive mutex itself.
    auto values = readKey(store, foldCase(subKey));
    if (!values) {
        return kErrorFileNotFound;
    }
    Registry& reg = registry();
    const std::scoped_lock lock(reg.mutex);
    const RegHandle handle{reg.nextHandle++};
    reg.openKeys.emplace(handle, std::move(*values));
    *result = handle;
    return kErrorSuccess;
}

// Works on opened keys only; a predefined root is not in the table and gives kErrorInvalidHandle.
// Type and size are written before the buffer is checked, so a caller that gets kErrorMoreData
// knows the size to retry with: "ab" in a 4-byte buffer reports 6.
std::int32_t regGetValue(RegHandle key, std::u16string_view valueName, std::uint32_t typeRestriction,
                         RegType* type, std::span<std::byte> data, std::uint32_t* byteCount) {
    Registry& reg = registry();
    const std::scoped_lock lock(reg.mutex);
    const auto open = reg.openKeys.find(key);
    if (open == reg.openKeys.end()) {
        return kErrorInvalidHandle;
    }
    const auto found = open->second.find(foldCase(valueName));
    if (found == open->second.end()) {
        return kErrorFileNotFound;
    }
    const Value& value = found->second;
    // The type's number is its bit position in the mask: sz = 1 tests 1 << 1, which is
    // kRegRestrictSz, and dword = 4 tests 1 << 4.
    if ((typeRestriction & (1u << static_cast<std::uint32_t>(value.type))) == 0) {
        return kErrorUnsupportedType;
    }
    if (type != nullptr) {
        *type = value.type;
    }
    if (byteCount != nullptr) {
        *byteCount = static_cast<std::uint32_t>(value.bytes.size());
    }
    if (data.empty()) {
        // An empty buffer is a size query, which makes sense only with somewhere to put the size.
        return byteCount != nullptr ? kErrorSuccess : kErrorInvalidParameter;
    }
    if (data.size() < value.bytes.size()) {
        return kErrorMoreData;
    }
    std::memcpy(data.data(), value.bytes.data(), value.bytes.size());
    return kErrorSuccess;
}

std::int32_t regCloseKey(RegHandle key) {
    if (isPredefinedRegKey(key)) {
        return kErrorSuccess;
    }
    Registry& reg = registry();
    const std::scoped_lock lock(reg.mutex);
    // Erasing also frees the key's values; closing the same handle again finds nothing and fails.
    return reg.openKeys.erase(key) == 1 ? kErrorSuccess : kErrorInvalidHandle;
}

std::filesystem::path registryStorePath() {
    {
        Registry& reg = registry();
        const std::scoped_lock lock(reg.mutex);
        // The override is copied out under the lock, and the block ends the lock before the
        // application-data folder is looked up.
        if (reg.storeOverride) {
            return *reg.storeOverride;
        }
    }
    // Asked at every use, so that a changed environment (and static initialisation order) does not matter.
    const std::filesystem::path folder = appDataFolder();
    return folder.empty() ? std::filesystem::path{} : folder / "Velmora_P3D-registry.txt";
}

void setRegistryStorePath(std::optional<std::filesystem::path> path) {
    Registry& reg = registry();
    const std::scoped_lock lock(reg.mutex);
    // Keys already open keep the values they were opened with.
    reg.storeOverride = std::move(path);
}

std::optional<std::vector<RegStoreValue>> parseRegistryKey(std::string_view storeText,
                                                           std::u16string_view keyPath) {
    KeyReader reader(foldCase(keyPath));
    while (!storeText.empty()) {
        const std::size_t end = storeText.find('\n');
        // Without a further line end, `end` is npos and substr() takes the rest, so a last line
        // without '\n' is read too.
        reader.line(storeText.substr(0, end));
        storeText = end == std::string_view::npos ? std::string_view{} : storeText.substr(end + 1);
    }
    std::optional<KeyValues> key = reader.take();
    if (!key) {
        return std::nullopt;
    }
    std::vector<RegStoreValue> values;
    values.reserve(key->size());
    // The map gives the values in order of their folded names; its keys are const, so names are
    // copied while the bytes are moved.
    for (auto& [name, value] : *key) {
        values.push_back({name, value.type, std::move(value.bytes)});
    }
    return values;
}

std::size_t openRegKeyCount() {
    Registry& reg = registry();
    const std::scoped_lock lock(reg.mutex);
    return reg.openKeys.size();
}

}  // namespace orv::platform
