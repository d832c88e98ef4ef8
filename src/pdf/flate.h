#pragma once
// zlib streams for PDF FlateDecode.
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::pdf {

std::string Deflate(std::string_view data, int level = 6);
Result<std::string> Inflate(std::string_view data, size_t sizeHint = 0);

}  // namespace ledgora::pdf
