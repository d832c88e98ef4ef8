#pragma once
// Operations the page can call by path ("object.Type.Method") with
// positional JSON arguments.
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"
#include "bridge/base64.h"

namespace ledgora::bridge {

using json::Json;

// JSON result (null for none) or the error text the page shows.
using Operation = std::function<Result<Json>(const Json& args)>;

// Where a call runs: most answer at once; some wait on a person (a dialog)
// or the network (a send), and must not hold up the quick ones.
enum class Lane { Quick, Waiting };

class Table {
 public:
  void Add(std::string path, Operation op, Lane lane = Lane::Quick);
  // An operation whose answer is JSON text it wrote itself (see JsonText),
  // for answers large enough that building a tree first would be felt.
  void AddText(std::string path, Operation op, Lane lane = Lane::Quick);
  // `args` must be a JSON array; anything else is refused with a message.
  Result<Json> Call(const std::string& path, const Json& args) const;
  // The same answer as JSON text, as it travels to the page.
  Result<std::string> CallText(const std::string& path, const Json& args) const;
  std::vector<std::string> Paths() const;
  // Unknown paths are quick: they fail at once.
  Lane LaneOf(const std::string& path) const;

 private:
  Result<Json> run(const std::string& path, const Json& args) const;

  std::map<std::string, Operation> ops_;
  std::map<std::string, Lane> lanes_;
  std::map<std::string, bool> text_;
};

// An answer already written as JSON text; only operations added with
// AddText may give one (their encoder is AsJsonText).
struct JsonText {
  std::string text;
};

// A byte-list argument; it travels as standard Base64 text.
struct Bytes {
  std::string data;
};
void Read(const Json& j, Bytes& out);

// Turns an operation's value into its JSON. The default uses the record's
// to_json; lists that travel as null when empty and byte lists say so.
struct AsIs {
  template <class T>
  Json operator()(const T& value) const { return Json(value); }
};
struct NullWhenEmpty {
  template <class T>
  Json operator()(const std::vector<T>& items) const { return json::ListOrNull(items); }
};
struct AsJsonText {
  Json operator()(const JsonText& answer) const { return answer.text; }
};
struct AsBase64 {
  Json operator()(const std::string& bytes) const { return Base64Encode(bytes); }
};

namespace detail {

template <class T>
struct ResultTraits {  // a plain value: the operation cannot fail
  using Value = T;
  static constexpr bool canFail = false;
};
template <class T>
struct ResultTraits<Result<T>> {
  using Value = T;
  static constexpr bool canFail = true;
};

Error argumentError(const std::string& path, size_t index, const std::string& why);
Error countError(const std::string& path, size_t expected, size_t got);

template <class T>
Result<T> decodeArg(const std::string& path, const Json& args, size_t index) {
  auto decoded = json::Decode<T>(args[index]);
  if (!decoded) return tl::unexpected(argumentError(path, index, decoded.error().message));
  return decoded;
}

template <class R, class Encode>
Result<Json> encodeResult(R&& result, const Encode& encode) {
  using Traits = ResultTraits<std::decay_t<R>>;
  if constexpr (Traits::canFail) {
    if (!result) return tl::unexpected(result.error());
    if constexpr (std::is_void_v<typename Traits::Value>) {
      return Json(nullptr);
    } else {
      return encode(*result);
    }
  } else {
    return encode(result);
  }
}

template <class Encode, class Fn, class... A, size_t... I>
Result<Json> invoke(const std::string& path, const Json& args, const Encode& encode, Fn& fn,
                    std::index_sequence<I...>) {
  std::tuple<Result<std::decay_t<A>>...> decoded{decodeArg<std::decay_t<A>>(path, args, I)...};
  Error firstError;
  bool failed = false;
  (
      [&] {
        if (!failed && !std::get<I>(decoded)) {
          firstError = std::get<I>(decoded).error();
          failed = true;
        }
      }(),
      ...);
  if (failed) return tl::unexpected(firstError);
  if constexpr (std::is_void_v<decltype(fn(*std::get<I>(decoded)...))>) {
    fn(*std::get<I>(decoded)...);
    return Json(nullptr);
  } else {
    return encodeResult(fn(*std::get<I>(decoded)...), encode);
  }
}

}  // namespace detail

// Binds a callable taking the decoded arguments A... and returning a value,
// Result<T>, Status or nothing.
template <class... A, class Fn, class Encode = AsIs>
Operation Bind(std::string path, Fn fn, Encode encode = {}) {
  return [path = std::move(path), fn = std::move(fn), encode](const Json& args) -> Result<Json> {
    if (args.size() != sizeof...(A)) return tl::unexpected(detail::countError(path, sizeof...(A), args.size()));
    return detail::invoke<Encode, Fn, A...>(path, args, encode, const_cast<Fn&>(fn),
                                             std::index_sequence_for<A...>{});
  };
}

// Binds a const member function of a service.
template <class S, class R, class... A, class Encode = AsIs>
Operation Method(std::string path, const S* self, R (S::*method)(A...) const, Encode encode = {}) {
  return Bind<A...>(std::move(path), [self, method](const auto&... args) {
    return (self->*method)(args...);
  }, encode);
}

}  // namespace ledgora::bridge
