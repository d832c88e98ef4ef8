#include "platform/credentials.h"

#include <fmt/format.h>

namespace ledgora::platform {

Status CheckSecretSize(std::string_view secret) {
  if (secret.size() > kMaxSecretBytes) {
    return Fail(fmt::format("the secret is {} bytes long; the system keychain takes at most {}",
                            secret.size(), kMaxSecretBytes),
                ErrorKind::Invalid);
  }
  return Ok();
}

}  // namespace ledgora::platform
