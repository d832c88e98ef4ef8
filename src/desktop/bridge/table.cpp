/*
 * Keeps the operations the page calls by path and answers calls to them. Adding an operation fills
 * several maps keyed by its path. Call and CallText both go through run, which finds the operation
 * and turns its exceptions into errors; they differ in whether the answer leaves as a tree or as
 * text. Contract walks the same maps to describe what was added. The maps have no lock, so finish
 * adding before calls arrive from other threads.
 */
#include "bridge/table.h"

#include <fmt/format.h>

namespace ledgora::bridge {

void Table::Add(std::string path, Operation op, Lane lane) {
  lanes_[path] = lane;
  text_[path] = false;
  ops_[std::move(path)] = std::move(op);
}

void Table::Add(std::string path, Bound op, Lane lane) {
  // Recorded first, because the last line moves both path and op.run away.
  describers_[path] = op.describe;
  if (op.arity) arities_[path] = *op.arity;
  Add(std::move(path), std::move(op.run), lane);
}

void Table::AddText(std::string path, Bound op, Lane lane) {
  Add(path, std::move(op), lane);
  // Must follow Add, which resets this flag to false.
  text_[path] = true;
}

void Table::AddDocument(std::string path, Bound op, Lane lane) {
  Add(path, std::move(op), lane);
  documents_[path] = true;
}

// Gives nullopt for an unknown path and also for an operation added without an arity.
std::optional<size_t> Table::ArityOf(const std::string& path) const {
  auto it = arities_.find(path);
  if (it == arities_.end()) return std::nullopt;
  return it->second;
}

bool Table::AnswersDocument(const std::string& path) const {
  auto it = documents_.find(path);
  return it != documents_.end() && it->second;
}

Result<json::Ordered> Table::Contract() const {
  json::Schema schema;
  json::Ordered operations = json::Ordered::object();
  // The map yields paths in sorted order, so the order in which different paths were added does
  // not show in the contract.
  for (const auto& [path, op] : ops_) {
    auto it = describers_.find(path);
    if (it == describers_.end() || !it->second) {
      return Fail(fmt::format("{}: added without a description of its arguments and answer", path));
    }
    operations[path] = it->second(schema);
  }
  json::Ordered kinds = json::Ordered::array();
  for (auto kind : kErrorKinds) kinds.push_back(std::string(KindName(kind)));
  // Definitions are read after the loop, since the describers are handed this schema to record the
  // types they reach.
  return json::Ordered{{"errorKinds", std::move(kinds)},
                       {"definitions", schema.Definitions()},
                       {"operations", std::move(operations)}};
}

Lane Table::LaneOf(const std::string& path) const {
  auto it = lanes_.find(path);
  return it == lanes_.end() ? Lane::Quick : it->second;
}

Result<Json> Table::Call(const std::string& path, const Json& args) const {
  auto answer = TRY(run(path, args));
  // at cannot throw here: run succeeds only for a path in ops_, and adding one also sets its text_
  // entry.
  if (!text_.at(path)) return answer;
  if (!answer.is_string()) return Fail(fmt::format("{}: answered without its JSON text", path));
  // The false turns parse exceptions off, giving a discarded value to test instead; this runs
  // outside the try block in run.
  auto parsed = Json::parse(answer.get_ref<const std::string&>(), nullptr, false);
  if (parsed.is_discarded())
    return Fail(fmt::format("{}: answered with text that is not JSON", path));
  return parsed;
}

Result<std::string> Table::CallText(const std::string& path, const Json& args) const {
  auto answer = TRY(run(path, args));
  // Invalid UTF-8 in an answer is replaced, because the default handler would throw here, past the
  // catch in run.
  if (!text_.at(path)) return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (!answer.is_string()) return Fail(fmt::format("{}: answered without its JSON text", path));
  // Moves the string out of the local answer, which spares copying a large text.
  return std::move(answer.get_ref<std::string&>());
}

Result<Json> Table::run(const std::string& path, const Json& args) const {
  auto it = ops_.find(path);
  if (it == ops_.end()) return Fail(fmt::format("unknown operation {}", path), ErrorKind::NotFound);
  if (!args.is_array()) {
    return Fail(fmt::format("{}: arguments must be a JSON list", path), ErrorKind::Invalid);
  }
  try {
    return it->second(args);
  } catch (const std::exception& e) {
    // No exception crosses an operation; whatever escaped a library ends here.
    return Fail(fmt::format("{}: {}", path, e.what()));
  }
}

std::vector<std::string> Table::Paths() const {
  std::vector<std::string> out;
  for (const auto& [path, op] : ops_) out.push_back(path);
  return out;
}

void Read(const Json& j, Bytes& out) {
  if (!j.is_string()) throw json::DecodeError("expected Base64 text");
  auto decoded = Base64Decode(j.get_ref<const std::string&>());
  if (!decoded) throw json::DecodeError("expected Base64 text");
  out.data = std::move(*decoded);
}

json::Ordered Base64Type() {
  return {{"type", "string"}, {"contentEncoding", "base64"}};
}

// The pointer only selects this overload by type; it is never read.
json::Ordered Describe(json::Schema&, const Bytes*) {
  return Base64Type();
}

namespace detail {

// Positions are shown counting from one, so index 0 reads as "argument 1".
Error argumentError(const std::string& path, size_t index, const std::string& why) {
  return Error{fmt::format("{}: argument {}: {}", path, index + 1, why), ErrorKind::Invalid};
}

Error countError(const std::string& path, size_t expected, size_t got) {
  return Error{
      fmt::format("{}: takes {} argument{}, got {}", path, expected, expected == 1 ? "" : "s", got),
      ErrorKind::Invalid};
}

}  // namespace detail
}  // namespace ledgora::bridge
