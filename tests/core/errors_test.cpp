/*
 * Checks the message texts of the two exception types and how catch clauses tell them apart. A
 * table drives the message test, each row choosing the type to throw; the second test sends both
 * types through one chain of handlers.
 */
#include "core/errors.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace orv {
namespace {

struct MessageCase {
    const char* name;
    bool user;
    int code;
    const char* text;
    const char* message;
};

class ExceptionMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ExceptionMessage, IsBuiltFromCodeAndText) {
    const MessageCase& c = GetParam();
    try {
        if (c.user) {
            throw UserErrorException(c.code, c.text);
        }
        throw SysErrorException(c.code, c.text);
    } catch (const std::runtime_error& e) {  // both are caught as runtime errors and keep their message
        EXPECT_STREQ(e.what(), c.message);
    }
}

// A user error reads "code: text", except that code 99 drops the prefix and leaves the bare text,
// even an empty one. System errors keep their prefix for 99 too, giving "sys error 99: x".
INSTANTIATE_TEST_SUITE_P(
    Cases, ExceptionMessage,
    ::testing::Values(MessageCase{"user", true, 151, "P3D not detected?", "151: P3D not detected?"},
                      MessageCase{"user99", true, 99, "Update available", "Update available"},
                      MessageCase{"user99empty", true, 99, "", ""},
                      MessageCase{"user0", true, 0, "x", "0: x"},
                      MessageCase{"userNegative", true, -7, "x", "-7: x"},
                      MessageCase{"userEmpty", true, 12, "", "12: "},
                      MessageCase{"sys", false, 40, "Failed to write file Log.txt",
                                  "sys error 40: Failed to write file Log.txt"},
                      MessageCase{"sys99", false, 99, "x", "sys error 99: x"}),
    test::CaseName{});

TEST(ExceptionTypes, UserErrorIsCaughtApartFromSysError) {
    // The derived type has to be caught first: a user error is also a runtime_error, so with the
    // clauses swapped it would report "runtime".
    auto kindOf = [](auto thrower) -> std::string {
        try {
            thrower();
        } catch (const UserErrorException&) {
            return "user";
        } catch (const std::runtime_error&) {
            return "runtime";
        }
        return "none";
    };
    EXPECT_EQ(kindOf([] { throw UserErrorException(1, "a"); }), "user");
    EXPECT_EQ(kindOf([] { throw SysErrorException(1, "a"); }), "runtime");
}

}  // namespace
}  // namespace orv
