#pragma once
// Builds with the tests or window automation are for development: they may
// move their clock (LEDGORA_TEST_NOW) and load the interface from a dev
// server (--dev-server). A build for users does neither.

namespace ledgora::app {

#ifdef LEDGORA_DEVELOPMENT_BUILD
inline constexpr bool kDevelopmentBuild = true;
#else
inline constexpr bool kDevelopmentBuild = false;
#endif

}  // namespace ledgora::app
