#pragma once
// The two exception types that carry a failure with its numeric code in the message.
#include <stdexcept>
#include <string>

namespace orv {

// A condition the user can correct. Code 99 carries its text alone (no number).
class UserErrorException : public std::runtime_error {
  public:
    UserErrorException(int code, const std::string& text);
};

// An internal or system failure.
class SysErrorException : public std::runtime_error {
  public:
    SysErrorException(int code, const std::string& text);
};

}  // namespace orv
