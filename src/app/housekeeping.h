#pragma once
// The jobs that keep the books current without the user asking: once before
// the window opens, then every hour. Each logs only when something happened
// or went wrong.
#include <vector>

#include "app/scheduler.h"
#include "app/services.h"

namespace ledgora::app {

// In launch order; runs on the start-up thread.
std::vector<Task> LaunchJobs(const Services& services);
// In the order of every hourly pass.
std::vector<Task> HourlyJobs(const Services& services);

}  // namespace ledgora::app
