/*
 * Gives Windows error numbers a std::error_category, so that they can travel in a std::error_code
 * and still yield a readable message. Numbers without a text of their own are reported by value.
 */
#include "platform/system/win_error.h"

#include <string>

namespace orv::platform {

namespace {

class WindowsErrorCategory final : public std::error_category {
  public:
    [[nodiscard]] const char* name() const noexcept override { return "windows"; }

    [[nodiscard]] std::string message(int code) const override {
        switch (code) {
            case kErrorSuccess:
                return "The operation completed successfully.";
            case kErrorFileNotFound:
                return "The system cannot find the file specified.";
            case kErrorInvalidHandle:
                return "The handle is invalid.";
            case kErrorInvalidParameter:
                return "The parameter is incorrect.";
            case kErrorInsufficientBuffer:
                return "The data area passed to a system call is too small.";
            case kErrorMoreData:
                return "More data is available.";
            case kErrorNoUnicodeTranslation:
                return "No mapping for the Unicode character exists in the target multi-byte code page.";
            case kErrorUnsupportedType:
                return "Data of this type is not supported.";
            default:
                // Keeps the number visible: -1 gives "Unknown error -1."
                return "Unknown error " + std::to_string(code) + ".";
        }
    }
};

}  // namespace

// Error categories compare by address, so every caller must get this one object; a second instance
// would make equal codes compare unequal. It is built at the first call, which also makes it
// usable during static initialisation.
const std::error_category& windowsErrorCategory() {
    static const WindowsErrorCategory category;
    return category;
}

}  // namespace orv::platform
