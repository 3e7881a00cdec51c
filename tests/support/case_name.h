#pragma once
// Names parameterised test cases after the `name` field of their case struct.
#include <string>

#include <gtest/gtest.h>

namespace orv::test {

struct CaseName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& testInfo) const {
        return testInfo.param.name;
    }
};

}  // namespace orv::test
