/*
 * Describes Windows error codes through the standard error_category interface, so they can be used
 * with std::error_code. The text comes from the system's message table and is converted to UTF-8;
 * a code without a text gets a numbered fallback.
 */
#include "platform/system/win_error.h"

#include <windows.h>

#include <string>

#include "platform/system/windows/wide_text.h"

namespace orv::platform {

namespace {

// The system's own text of a Windows error code (FormatMessageW), in UTF-8 without its line end.
class WindowsErrorCategory final : public std::error_category {
  public:
    [[nodiscard]] const char* name() const noexcept override { return "windows"; }

    [[nodiscard]] std::string message(int code) const override {
        wchar_t* buffer = nullptr;
        // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer,
        // hence the cast of a pointer to a pointer. IGNORE_INSERTS leaves placeholders such as %1
        // alone, as no arguments are supplied.
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
        std::wstring text;
        if (length > 0 && buffer != nullptr) {
            text.assign(buffer, length);
        }
        if (buffer != nullptr) {
            // The system's buffer must go back through LocalFree; the text has been copied by now.
            LocalFree(buffer);
        }
        while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
            text.pop_back();
        }
        if (text.empty()) {
            return "Unknown error " + std::to_string(code) + ".";
        }
        return windows::utf8OrEmpty(text);
    }
};

}  // namespace

// Categories are compared by address, so every caller must get this one object.
const std::error_category& windowsErrorCategory() {
    static const WindowsErrorCategory category;
    return category;
}

}  // namespace orv::platform
