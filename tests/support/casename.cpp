/*
 * Every character but a letter or digit becomes "_", so "a-b c" gives "a_b_c"; an empty name gives
 * "unnamed".
 */
#include "support/casename.h"

#include <cctype>

namespace testing_support {

std::string caseName(std::string name)
{
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name.empty() ? std::string("unnamed") : name;
}

} // namespace testing_support
