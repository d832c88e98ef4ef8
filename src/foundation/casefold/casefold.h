#pragma once
// Case-insensitive searching: one Unicode folding for every list, so
// "ștefan" finds "ȘTEFAN" whatever the script.
#include <string>
#include <string_view>

namespace ledgora::casefold {

// Full Unicode case folding ("Straße" and "STRASSE" both become "strasse"),
// except that the capital dotted İ folds to a plain i, so "istanbul" finds
// "İSTANBUL". Bytes that are not valid UTF-8 pass through.
std::string Fold(std::string_view s);

// The same into `out`, whose storage is reused from call to call.
void FoldInto(std::string& out, std::string_view s);

// Whether the folded `haystack` contains `foldedNeedle` (already folded);
// `scratch` holds the folded haystack between calls.
bool Contains(std::string& scratch, std::string_view haystack, std::string_view foldedNeedle);

}  // namespace ledgora::casefold
