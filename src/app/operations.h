#pragma once
#include "app/app.h"
#include "app/services.h"
#include "bridge/table.h"

namespace ledgora::app {

// Every operation the page can call, one line each.
bridge::Table BuildOperations(const App& app, const Services& s);

}  // namespace ledgora::app
