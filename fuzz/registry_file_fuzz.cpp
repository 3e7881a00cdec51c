// The registry stand-in's store file on arbitrary bytes: the first line is the key path looked for, the
// rest the file's content. Never a crash or a hang; every value comes out in the form regGetValue hands
// out, and key paths compare without regard to the case of ASCII letters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/system/code_pages.h"
#include "platform/system/registry_store.h"
#include "platform/system/win_error.h"

namespace {

namespace p = orv::platform;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The key path as UTF-16; a path that is not UTF-8 looks for the usual key.
std::u16string keyPath(std::string_view utf8) {
    const p::ConversionCount counted = p::utf8ToUtf16(utf8, {});
    if (counted.error != p::kErrorSuccess) {
        return u"SOFTWARE\\Lockheed Martin\\Prepar3D v5";
    }
    std::u16string wide(static_cast<std::size_t>(counted.length), u'\0');
    check(p::utf8ToUtf16(utf8, wide).error == p::kErrorSuccess);
    return wide;
}

void checkValue(const p::RegStoreValue& value, std::size_t storeSize) {
    for (const char16_t c : value.name) {
        check(c < u'A' || c > u'Z');
    }
    if (value.type == p::RegType::dword) {
        check(value.bytes.size() == 4);
        return;
    }
    check(value.type == p::RegType::sz);
    // UTF-16 with its terminating null unit, never longer than the text it came from allows.
    check(value.bytes.size() >= 2 && value.bytes.size() % 2 == 0);
    check(value.bytes.size() <= 2 * storeSize + 2);
    check(value.bytes[value.bytes.size() - 1] == std::byte{0} &&
          value.bytes[value.bytes.size() - 2] == std::byte{0});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    const std::u16string path = keyPath(input.substr(0, end));
    const std::string_view store = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);

    const auto values = p::parseRegistryKey(store, path);
    if (values) {
        for (const p::RegStoreValue& value : *values) {
            checkValue(value, store.size());
        }
    }

    std::u16string upper = path;
    for (char16_t& c : upper) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    const auto again = p::parseRegistryKey(store, upper);
    check(again.has_value() == values.has_value());
    if (values) {
        check(again->size() == values->size());
        for (std::size_t i = 0; i < values->size(); ++i) {
            check((*again)[i].name == (*values)[i].name && (*again)[i].bytes == (*values)[i].bytes);
        }
    }
    return 0;
}
