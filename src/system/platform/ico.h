#pragma once
// Picks the tray image out of the program's .ico (several sizes in one file).
#include <string_view>

#include "base/error.h"

namespace ledgora::platform {

// The bytes of the chosen image: the first 32-pixel entry, else the first
// 16-pixel one, else the first.
Result<std::string_view> ChooseIcoImage(std::string_view ico);

}  // namespace ledgora::platform
