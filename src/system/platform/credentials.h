#pragma once
// The operating system's per-user secret store. One credential is named by
// a service and an account; its secret is opaque bytes (UTF-8 text for us).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ledgora::platform {

// The Windows Credential Manager's limit, kept on every platform so a secret
// saved on one system fits in the other.
inline constexpr std::size_t kMaxSecretBytes = 2560;

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The secret, or nothing when no credential is stored. A store that cannot
  // answer (locked, unreachable) is a failure, never "nothing".
  virtual Result<std::optional<std::string>> Get(std::string_view service,
                                                 std::string_view account) const = 0;
  // Creates or replaces the credential.
  virtual Status Set(std::string_view service, std::string_view account,
                     std::string_view secret) const = 0;
  // Whether a credential was removed; nothing stored is not a failure.
  virtual Result<bool> Delete(std::string_view service, std::string_view account) const = 0;
};

// The store of the system the program runs on.
std::shared_ptr<CredentialStore> SystemCredentialStore();

// Refuses secrets the store would not take everywhere.
Status CheckSecretSize(std::string_view secret);

}  // namespace ledgora::platform
