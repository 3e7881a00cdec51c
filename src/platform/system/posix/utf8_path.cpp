#include "platform/system/utf8_path.h"

namespace orv::platform {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return path.native();
}

std::string utf8FileName(const std::filesystem::path& path) {
    // Cut from the text itself: a name short enough for the string's own room costs no allocation.
    const std::string& text = path.native();
    return text.substr(text.rfind('/') + 1);
}

bool windowsFileSystem() {
    return false;
}

}  // namespace orv::platform
