/*
 * Tells whether the sandbox marker exists, reading lookup errors as no, and hands out the first
 * embedded icon file's bytes.
 */
#include "packaging/packaging.h"

#include <span>
#include <system_error>

#include "base/embedded.h"

namespace ledgora {
std::span<const EmbeddedFile> programIconFiles();
}

namespace ledgora::packaging {

bool InFlatpak(const std::filesystem::path& marker) {
  std::error_code ec;
  return std::filesystem::exists(marker, ec);
}

std::string_view ProgramIcon() {
  // The embedded list must not be empty.
  return programIconFiles().front().data;
}

}  // namespace ledgora::packaging
