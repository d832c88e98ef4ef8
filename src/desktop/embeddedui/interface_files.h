#pragma once
#include <span>

#include "base/embedded.h"

namespace ledgora {

// The built interface, by path relative to its root ("index.html", "assets/…").
std::span<const EmbeddedFile> interfaceFiles();

}  // namespace ledgora
