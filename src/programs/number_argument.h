// The tools' reader of numbers on their command lines and in their input
// lines.  Unlike the engine's protocol readers, which clamp what they are
// given, a tool refuses a number that is not one: the whole text must be
// decimal digits (a leading "-" for signed types only), without blanks,
// signs or trailing characters, and lie within the bounds.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

template <typename Number>
std::optional<Number> parseNumberArgument(std::string_view text, Number lowest, Number highest) {
  Number value{};
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < lowest || value > highest) return std::nullopt;
  return value;
}
