#include "app/services.h"

namespace ledgora::app {

std::unique_ptr<Services> Services::Build(std::shared_ptr<db::Db> db,
                                          const std::filesystem::path& /*dataDir*/) {
  std::unique_ptr<Services> s(new Services());
  s->db = std::move(db);
  s->activity = activity::Service{s->db};
  s->settings = settings::Service{s->db, &s->activity};
  return s;
}

void RunLaunchHousekeeping(Services& /*services*/) {
  // Backup if due, recurring catch-up and the overdue sweep join here, in
  // that order, as their services arrive.
}

}  // namespace ledgora::app
