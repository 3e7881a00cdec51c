/*
 * Builds the message of both exceptions by putting the code before the text, as in "77: text" or
 * "sys error 5: text"; user code 99 shows its text alone.
 */
#include "core/errors.h"

#include <fmt/format.h>

namespace orv {

namespace {
std::string userMessage(int code, const std::string& text) {
    if (code == 99) {
        return text;
    }
    return fmt::format("{}: ", code) + text;
}
}  // namespace

UserErrorException::UserErrorException(int code, const std::string& text)
    : std::runtime_error(userMessage(code, text)) {}

SysErrorException::SysErrorException(int code, const std::string& text)
    : std::runtime_error(fmt::format("sys error {}: ", code) + text) {}

}  // namespace orv
