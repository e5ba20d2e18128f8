#pragma once

#include <gtest/gtest.h>

#include <string>

namespace lumagrid::testing {

// Names the rows of a parameterised test after their `name` field.
struct CaseName {
    template <typename T> std::string operator()(const ::testing::TestParamInfo<T>& row) const {
        return row.param.name;
    }
};

} // namespace lumagrid::testing

// Prints a table row by its name (in test listings and failure messages) instead of its raw bytes.
#define LUMAGRID_PRINT_BY_NAME(Type)                                                                         \
    [[maybe_unused]] inline void PrintTo(const Type& row, std::ostream* os) {                                \
        *os << row.name;                                                                                     \
    }
