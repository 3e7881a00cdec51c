#include "platform/system/utf8_path.h"

namespace orv::platform {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return path.native();
}

bool windowsFileSystem() {
    return false;
}

}  // namespace orv::platform
