/*
 * Runs operations of the bridge table from text arguments, for the command line and for the page.
 * RunCall parses each argument by itself and writes the answer to a stream, while AnswerPageCall
 * parses one text holding them all and returns the result's text. HeadlessDesktop answers each
 * dialog or open request with an error, so an operation that needs a window fails instead of
 * waiting for one.
 */
#include "app/call.h"

#include <ostream>

#include <fmt/format.h>

namespace ledgora::app {
namespace {

constexpr const char* kNeedsWindow =
    "this opens a dialog, which needs the Ledgora window — start Ledgora and try again";

}  // namespace

Status RunCall(const bridge::Table& table, const CallRequest& call, std::ostream& out) {
  auto args = json::Json::array();
  for (size_t i = 0; i < call.args.size(); ++i) {
    // With exceptions turned off, bad JSON comes back as a discarded value. A bare word such as
    // abc is therefore refused, and a string needs its JSON quotes.
    auto value = json::Json::parse(call.args[i], nullptr, false);
    if (value.is_discarded()) {
      return Fail(fmt::format("{}: argument {} is not valid JSON", call.path, i + 1),
                  ErrorKind::Invalid);
    }
    args.push_back(std::move(value));
  }
  // `call PATH '[1, "x"]'` passes every argument in one list, which is
  // easier to quote than several.
  if (args.size() == 1 && args[0].is_array() && table.ArityOf(call.path).value_or(1) != 1) {
    // For an operation of two arguments, the single list [1, "x"] becomes 1 and "x". When the
    // operation takes one argument, or its arity is unknown, the list stays a single argument.
    auto spread = std::move(args[0]);
    args = std::move(spread);
  }
  if (table.AnswersDocument(call.path)) {
    auto answer = TRY(table.Call(call.path, args));
    // Text goes out raw, without JSON quotes or an added newline, so redirected output is the
    // document itself.
    if (answer.is_string())
      out << answer.get_ref<const std::string&>();
    else if (!answer.is_null())
      out << answer.dump() << "\n";
    return Ok();
  }
  auto result = TRY(table.CallText(call.path, args));
  if (result != "null") out << result << "\n";
  return Ok();
}

Result<std::string> AnswerPageCall(const bridge::Table& table, const std::string& path,
                                   const std::string& argsJson) {
  auto args = json::Json::parse(argsJson, nullptr, false);
  if (args.is_discarded()) return Fail(path + ": arguments are not valid JSON");
  return table.CallText(path, args);
}

Result<std::string> HeadlessDesktop::SaveFileDialog(const std::string&, const std::string&,
                                                    const std::vector<platform::FileFilter>&) {
  return Fail(kNeedsWindow);
}
Result<std::string> HeadlessDesktop::OpenFileDialog(const std::string&,
                                                    const std::vector<platform::FileFilter>&) {
  return Fail(kNeedsWindow);
}
Result<std::string> HeadlessDesktop::ChooseFolderDialog(const std::string&) {
  return Fail(kNeedsWindow);
}
Status HeadlessDesktop::OpenDefault(const std::string&) {
  return Fail("opening files and links needs the Ledgora window — start Ledgora and try again");
}

}  // namespace ledgora::app
