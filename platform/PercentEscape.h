// Writing bytes as "%" and two hexadecimal digits: how a URL carries bytes that it may not hold,
// and how a name becomes one file name.
#pragma once

#include <string>
#include <string_view>

// `text` with every byte for which `stays` returns false written as "%" and two upper-case
// hexadecimal digits (a blank as "%20"); every other byte stands as it is. Never fails.
std::string PercentEscaped(std::string_view text, bool (*stays)(unsigned char));
