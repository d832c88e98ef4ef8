#pragma once
#include <span>
#include <string_view>

namespace ledgora {

// A file compiled into the executable (see cmake/Embed.cmake).
struct EmbeddedFile {
  std::string_view name;
  std::string_view data;
};

}  // namespace ledgora
