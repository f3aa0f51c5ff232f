// The characters the door's texts are put together from.
#pragma once

#include <string_view>

inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kEscChar = "\x1b";
inline constexpr std::string_view kBlankChar = " ";
