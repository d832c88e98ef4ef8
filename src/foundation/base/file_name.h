#pragma once
// File names built from data (an invoice number, a customer name) for the
// PDFs the program writes, offers in the save dialog and attaches to mail.
#include <cstddef>
#include <string>
#include <string_view>

namespace ledgora::filename {

// File systems refuse names beyond 255 bytes; the rest is headroom.
inline constexpr size_t kMaxBytes = 200;

// A name part taken from data, made safe: each of < > : " / \ | ? * & ^ %
// becomes "_", and control characters are dropped.
std::string SafePart(std::string_view part);

// prefix + part + suffix, the part shortened on a character boundary so that
// the whole name stays within kMaxBytes.
std::string Compose(std::string_view prefix, std::string_view part, std::string_view suffix);

// A glob pattern that matches letters in either case ("*.png" gives
// "*.[pP][nN][gG]"), for file choosers whose patterns are case-sensitive.
std::string AnyCaseGlob(std::string_view pattern);

}  // namespace ledgora::filename
