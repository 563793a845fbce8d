// Writing bytes as "%" and two hexadecimal digits: how a URL carries bytes that it may not hold,
// and how a name becomes one file name; and reading them back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// `text` with every byte for which `stays` returns false written as "%" and two upper-case
// hexadecimal digits (a blank as "%20"); every other byte stands as it is. Never fails.
std::string PercentEscaped(std::string_view text, bool (*stays)(unsigned char));
// `text` with every "%" and the two hexadecimal digits after it (either case) turned back into
// the byte they write; every other byte stands as it is. Nothing when a "%" is not followed by
// two hexadecimal digits. Throws only std::bad_alloc.
std::optional<std::string> PercentUnescaped(std::string_view text);
