#pragma once
// A document's PDF through the renderer the program wired in, which a build
// without the PDF layouts leaves empty.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/error.h"
#include "logging/logging.h"

namespace ledgora::invoices {

inline constexpr const char* kRenderBug =
    "couldn't render the PDF — please report this bug (Settings → App → Open log)";

// The document `get` reads for `id`, and its PDF; refused, and logged
// under `idField`, when there is no renderer.
template <class Detail, class Get>
Result<std::pair<Detail, std::string>> renderDocument(
    const std::function<Result<std::string>(const Detail&)>& renderer, const char* document,
    const char* idField, int64_t id, const Get& get) {
  if (!renderer) {
    logging::Error(fmt::format("{} PDF renderer is not configured", document),
                   {{idField, static_cast<long long>(id)}});
    return Fail(kRenderBug);
  }
  auto detail = TRY(get(id));
  auto bytes = TRY(renderer(detail));
  return std::pair<Detail, std::string>(std::move(detail), std::move(bytes));
}

}  // namespace ledgora::invoices
