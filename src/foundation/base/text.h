#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ledgora::text {

// The value in double quotes with quotes, backslashes and anything
// unprintable escaped, so it reads unambiguously inside a message.
std::string Quote(std::string_view s);

std::string_view Trim(std::string_view s);
std::string TrimCopy(std::string_view s);

// Trimmed text, or nothing when it is blank.
std::optional<std::string> OptionalText(std::string_view s);

std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);
bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b);

// Counts code points; invalid bytes count one each.
size_t CodePointCount(std::string_view s);
bool IsValidUtf8(std::string_view s);
void AppendUtf8(std::string& out, char32_t cp);
// The length of the code point at s[i], put in cp; 0 when the bytes there
// are not valid UTF-8.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp);
// The code point at s[i], moving i past it. A byte that does not start a
// valid sequence (overlong, surrogate, above U+10FFFF, cut short) reads as
// U+FFFD and is skipped alone, so the next character is still found.
char32_t NextCodePoint(std::string_view s, size_t& i);

// Whole decimal number with an optional sign, nothing else; nothing on overflow.
std::optional<long long> ParseInt(std::string_view s);

// Text fit for an element or a double-quoted attribute. Characters XML 1.0
// cannot carry at all (most C0 controls, U+FFFE, U+FFFF) are dropped and
// bytes that are not UTF-8 become U+FFFD; line ends and tabs are kept as
// references so a reader's normalising leaves them alone.
std::string EscapeXml(std::string_view text);

}  // namespace ledgora::text
