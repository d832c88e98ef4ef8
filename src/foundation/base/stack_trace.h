#pragma once
#include <string>

namespace ledgora {

// The calling thread's stack, one frame a line; empty where the platform
// cannot tell.
std::string CurrentStackTrace();

}  // namespace ledgora
