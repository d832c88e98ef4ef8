#pragma once
// CSV fields as the exports write them: comma-separated, line-feed record
// ends, quotes only where a reader would otherwise misread the field.
#include <string>
#include <string_view>

namespace ledgora::exports {

// Appends the field, quoted when it holds a comma, a double quote, a
// carriage return or a line feed, begins with white space, or is exactly
// "\." (which some importers read as end of data).
void appendField(std::string& out, std::string_view value);

// The value with an apostrophe in front when a spreadsheet would otherwise
// run it as a formula.
std::string csvText(std::string_view value);

// appendField of csvText, without the copy.
void appendGuardedField(std::string& out, std::string_view value);

}  // namespace ledgora::exports
