#include "app/housekeeping.h"

#include <string>

#include "logging/logging.h"

namespace ledgora::app {
namespace {

Task overdueSweep(const Services& s, std::string label) {
  return {label, [&s, label] {
            auto flipped = s.invoices.MarkOverdue();
            if (!flipped) {
              logging::Error(label, {{"err", flipped.error()}});
            } else if (*flipped > 0) {
              logging::Info(label, {{"flipped", static_cast<long long>(*flipped)}});
            }
          }};
}

}  // namespace

std::vector<Task> LaunchJobs(const Services& s) {
  return {
      overdueSweep(s, "overdue sweep at launch"),
  };
}

std::vector<Task> HourlyJobs(const Services& s) {
  return {
      overdueSweep(s, "overdue sweep tick"),
  };
}

}  // namespace ledgora::app
