/*
 * Reports whether the marker file exists; a lookup error counts as no.
 */
#include "packaging/packaging.h"

#include <system_error>

namespace ledgora::packaging {

bool IsPackaged(const std::filesystem::path& marker) {
  std::error_code ec;
  return std::filesystem::exists(marker, ec);
}

}  // namespace ledgora::packaging
