#pragma once
// Operations the page can call by path ("object.Type.Method") with
// positional JSON arguments.
#include <functional>
#include <map>
#include <optional>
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

// What an operation takes and answers, for the page's contract:
// {"args": [type, …], "result": type}.
using Describer = json::Ordered (*)(json::Schema& schema);

// An operation with its description, as Bind and Method make them.
struct Bound {
  Operation run;
  Describer describe = nullptr;
  std::optional<size_t> arity;  // how many arguments it takes, when known
};

// Where a call runs: most answer at once; some wait on a person (a dialog)
// or the network (a send), and must not hold up the quick ones.
enum class Lane { Quick, Waiting };

class Table {
 public:
  void Add(std::string path, Operation op, Lane lane = Lane::Quick);
  void Add(std::string path, Bound op, Lane lane = Lane::Quick);
  // An operation whose answer is JSON text it wrote itself (see JsonText),
  // for answers large enough that building a tree first would be felt.
  void AddText(std::string path, Bound op, Lane lane = Lane::Quick);
  // An operation whose answer is a file's text (an XML document, say): the
  // page gets it as a JSON string, the command line prints it as it is.
  void AddDocument(std::string path, Bound op, Lane lane = Lane::Quick);
  // `args` must be a JSON array; anything else is refused with a message.
  Result<Json> Call(const std::string& path, const Json& args) const;
  // The same answer as JSON text, as it travels to the page.
  Result<std::string> CallText(const std::string& path, const Json& args) const;
  std::vector<std::string> Paths() const;
  // Unknown paths are quick: they fail at once.
  Lane LaneOf(const std::string& path) const;
  // How many arguments the operation takes, when it was added with Bind.
  std::optional<size_t> ArityOf(const std::string& path) const;
  bool AnswersDocument(const std::string& path) const;
  // Every operation's arguments and answer, with the records they reach
  // and the kinds a refusal has: {"errorKinds": […], "definitions": {…},
  // "operations": {path: {"args": […], "result": …}}}.
  // Fails naming an operation added without its description.
  Result<json::Ordered> Contract() const;

 private:
  Result<Json> run(const std::string& path, const Json& args) const;

  std::map<std::string, Operation> ops_;
  std::map<std::string, Lane> lanes_;
  std::map<std::string, bool> text_;
  std::map<std::string, Describer> describers_;
  std::map<std::string, size_t> arities_;
  std::map<std::string, bool> documents_;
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
json::Ordered Describe(json::Schema& schema, const Bytes*);
json::Ordered Base64Type();

// Turns an operation's value into its JSON. The default uses the record's
// to_json; lists that travel as null when empty and byte lists say so.
// Each also describes the JSON it makes from a value of type T.
struct AsIs {
  template <class T>
  Json operator()(const T& value) const {
    return Json(value);
  }
  template <class T>
  Json operator()(const std::optional<T>& value) const {
    return value ? Json(*value) : Json(nullptr);
  }
  template <class T>
  static json::Ordered Describe(json::Schema& schema) {
    return json::TypeOf<T>(schema);
  }
};
struct NullWhenEmpty {
  template <class T>
  Json operator()(const std::vector<T>& items) const {
    return json::ListOrNull(items);
  }
  template <class T>
  static json::Ordered Describe(json::Schema& schema) {
    return json::Nullable(json::TypeOf<T>(schema));
  }
};
// The text is written as a record of type Written would be.
template <class Written = Json>
struct AsJsonText {
  Json operator()(const JsonText& answer) const { return answer.text; }
  template <class T>
  static json::Ordered Describe(json::Schema& schema) {
    return json::TypeOf<Written>(schema);
  }
};
struct AsBase64 {
  Json operator()(const std::string& bytes) const { return Base64Encode(bytes); }
  template <class T>
  static json::Ordered Describe(json::Schema&) {
    return Base64Type();
  }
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

template <class Fn, class Encode, class... A>
json::Ordered describe(json::Schema& schema) {
  json::Ordered args = json::Ordered::array();
  (args.push_back(json::TypeOf<std::decay_t<A>>(schema)), ...);
  using R = std::decay_t<decltype(std::declval<Fn&>()(std::declval<const std::decay_t<A>&>()...))>;
  json::Ordered result;
  if constexpr (std::is_void_v<R>) {
    result = {{"type", "null"}};
  } else if constexpr (std::is_void_v<typename ResultTraits<R>::Value>) {
    result = {{"type", "null"}};
  } else {
    result = Encode::template Describe<typename ResultTraits<R>::Value>(schema);
  }
  return json::Ordered{{"args", std::move(args)}, {"result", std::move(result)}};
}

}  // namespace detail

// Binds a callable taking the decoded arguments A... and returning a value,
// Result<T>, Status or nothing.
template <class... A, class Fn, class Encode = AsIs>
Bound Bind(std::string path, Fn fn, Encode encode = {}) {
  Operation run = [path = std::move(path), fn = std::move(fn),
                   encode](const Json& args) -> Result<Json> {
    if (args.size() != sizeof...(A))
      return tl::unexpected(detail::countError(path, sizeof...(A), args.size()));
    return detail::invoke<Encode, Fn, A...>(path, args, encode, const_cast<Fn&>(fn),
                                            std::index_sequence_for<A...>{});
  };
  return Bound{std::move(run), &detail::describe<Fn, Encode, A...>, sizeof...(A)};
}

// Binds a const member function of a service.
template <class S, class R, class... A, class Encode = AsIs>
Bound Method(std::string path, const S* self, R (S::*method)(A...) const, Encode encode = {}) {
  return Bind<A...>(
      std::move(path), [self, method](const auto&... args) { return (self->*method)(args...); },
      encode);
}

}  // namespace ledgora::bridge
