#pragma once
// libcurl is opened the first time mail or an update needs it, not when the
// program starts: it and the libraries it pulls in cost every start about
// 20 ms of loading, for a few sends a day.
#include "base/error.h"

namespace ledgora::curlload {

// Opens libcurl once; later calls return the first answer. Until it has
// succeeded, every curl_* function fails the way libcurl itself reports
// failure (a null handle or an error code), so nothing can crash on it.
Status Load();

}  // namespace ledgora::curlload
