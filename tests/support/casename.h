#pragma once
// Readable, stable names for the cases of parameterised tests. A case struct gives a `name`
// field; CaseName turns it into a test name (letters, digits and "_"; every other character
// becomes "_"), and PrintCase prints it in a failure, in place of a dump of the struct's bytes:
//
//   struct LineCase { const char* name; ... };
//   void PrintTo(const LineCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }
//   INSTANTIATE_TEST_SUITE_P(Table, ProgressLineTest, ::testing::Values(...),
//                            testing_support::CaseName());

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testing_support {

std::string caseName(std::string name);

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return caseName(info.param.name);
    }
};

template <class Case>
void PrintCase(const Case& c, std::ostream* os)
{
    *os << '{' << c.name << '}';
}

} // namespace testing_support
