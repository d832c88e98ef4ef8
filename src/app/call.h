#pragma once
#include <iosfwd>

#include "app/cli.h"
#include "bridge/table.h"
#include "platform/desktop.h"

namespace ledgora::app {

// Runs one operation from the command line: prints its JSON result (nothing
// for an operation without a value; a document's text as it is) or returns
// its error. The arguments may come one by one or together in one JSON list.
Status RunCall(const bridge::Table& table, const CallRequest& call, std::ostream& out);

// Runs one call from the page, whose arguments arrive as one JSON text:
// the result's JSON text, or the error the page shows.
Result<std::string> AnswerPageCall(const bridge::Table& table, const std::string& path,
                                   const std::string& argsJson);

// The desktop of a run without a window: dialogs and handlers refuse.
class HeadlessDesktop : public platform::Desktop {
 public:
  Result<std::string> SaveFileDialog(const std::string&, const std::string&,
                                     const std::vector<platform::FileFilter>&) override;
  Result<std::string> OpenFileDialog(const std::string&,
                                     const std::vector<platform::FileFilter>&) override;
  Result<std::string> ChooseFolderDialog(const std::string&) override;
  Status OpenDefault(const std::string&) override;
  void Quit() override {}
};

}  // namespace ledgora::app
