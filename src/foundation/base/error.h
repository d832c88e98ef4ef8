#pragma once
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

namespace ledgora {

// Callers that must tell failures apart look at the kind; everyone else
// just shows the message.
enum class ErrorKind { Other, NotFound, Invalid, Deadline, Conflict };

inline constexpr ErrorKind kErrorKinds[] = {ErrorKind::Other, ErrorKind::NotFound,
                                            ErrorKind::Invalid, ErrorKind::Deadline,
                                            ErrorKind::Conflict};

// The kind's name as the interface reads it.
constexpr std::string_view KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound:
      return "notFound";
    case ErrorKind::Invalid:
      return "invalid";
    case ErrorKind::Deadline:
      return "deadline";
    case ErrorKind::Conflict:
      return "conflict";
    case ErrorKind::Other:
      break;
  }
  return "other";
}

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Other;
};

template <class T>
using Result = tl::expected<T, Error>;
using Status = Result<void>;

inline tl::unexpected<Error> Fail(std::string message, ErrorKind kind = ErrorKind::Other) {
  return tl::unexpected<Error>(Error{std::move(message), kind});
}

// "step: cause", keeping the cause's kind.
inline Error Wrap(std::string_view step, const Error& cause) {
  return Error{std::string(step) + ": " + cause.message, cause.kind};
}

inline Status Ok() {
  return {};
}

namespace detail {
// The value of a successful Result (nothing for Status), moved out when the
// Result is a temporary.
template <class R>
auto unwrap(R&& r) {
  using T = typename std::decay_t<R>::value_type;
  if constexpr (std::is_void_v<T>) {
    return;
  } else {
    return T(*std::forward<R>(r));
  }
}
}  // namespace detail

}  // namespace ledgora

// Unwraps a Result or returns its error from the enclosing function.
#define TRY(expr)                                                                \
  ({                                                                             \
    auto&& try_result_ = (expr);                                                 \
    if (!try_result_) return tl::unexpected(std::move(try_result_).error());     \
    ::ledgora::detail::unwrap(std::forward<decltype(try_result_)>(try_result_)); \
  })

// Like TRY, but wraps the error as "step: cause".
#define TRY_WRAP(expr, step)                                                               \
  ({                                                                                       \
    auto&& try_result_ = (expr);                                                           \
    if (!try_result_) return tl::unexpected(::ledgora::Wrap((step), try_result_.error())); \
    ::ledgora::detail::unwrap(std::forward<decltype(try_result_)>(try_result_));           \
  })
