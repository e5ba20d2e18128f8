#pragma once

#include <gtest/gtest.h>

#include <string>

namespace lumagrid::testing {

// Names the rows of a parameterised test after their `name` field.
struct CaseName {
    template <typename T>
    std::string operator()(const ::testing::TestParamInfo<T>& row) const {
        return row.param.name;
    }
};

} // namespace lumagrid::testing
