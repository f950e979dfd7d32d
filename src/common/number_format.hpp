#pragma once
// Numbers in files are always written and read with "." as the decimal separator
// and without thousands separators, whatever the user's locale. Nothing here
// consults the C or C++ locale.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmaro {

// The "0.000" style pattern: at least one integer digit, exactly `decimals`
// decimals (0 gives the "0" pattern), rounded, never "-0.000".
std::string FormatFixed(double value, int decimals);

// Appends FormatFixed's text to `out` without a temporary string.
void AppendFixed(std::string& out, double value, int decimals);

// The longest text FormatFixed gives (the largest double with 30 decimals).
inline constexpr size_t kFixedTextMax = 400;
// Writes FormatFixed's text to `out`, which has room for kFixedTextMax
// characters, and returns the end of what it wrote.
char* FormatFixedTo(char* out, double value, int decimals);

// A real number: optional surrounding characters up to 32, optional sign, digits
// with an optional "." part, optional exponent. Anything else (also "inf", "nan",
// a "," separator, an empty text) fails and leaves `value` unchanged.
bool TryParseFloat(std::string_view text, double& value);

// A decimal integer with an optional sign that fits the type; no surrounding
// blanks are accepted (callers trim where the format says so).
bool TryParseInt32(std::string_view text, int32_t& value);
bool TryParseInt64(std::string_view text, int64_t& value);

// Round half to even, as the reports round averages.
int32_t RoundHalfEven(double value);

}  // namespace velmaro
