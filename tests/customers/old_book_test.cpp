/*
 * Builds a database migrated only as far as version 7, puts one customer in it with plain SQL,
 * then opens the same file the normal way so the later migrations run over that row. The record is
 * then read through the service and saved again with nothing but its name and address.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "customers/customers.h"
#include "db/open.h"
#include "support/temp_dir.h"

namespace ledgora::customers {
namespace {

// A book last written by the version before e-invoices.
TEST(CustomersOldBook, ABookFromBeforeEinvoicesReadsWithEmptyEinvoiceFields) {
  testing::TempDir dir;
  {
    auto db = db::Db::OpenFile(dir / "ledgora.db");
    ASSERT_TRUE(db) << db.error().message;
    std::vector<EmbeddedFile> upTo7;
    for (const auto& f : db::embeddedMigrations()) {
      // Migration names start with a three-digit number, so "007" passes and "008" is left out.
      if (std::stoi(std::string(f.name.substr(0, 3))) <= 7) upTo7.push_back(f);
    }
    ASSERT_TRUE(db::runMigrations(**db, upTo7));
    ASSERT_TRUE((*db)->Read([](db::Conn& c) {
      return c.ExecScript(
          "INSERT INTO customers (id, name, billing_address, created_at, updated_at) VALUES "
          "(3, 'Old Co', '1 Old Road\nOldtown', '2023-01-01T00:00:00Z', '2023-01-01T00:00:00Z')");
    }));
    (*db)->Close();
  }
  // Open takes the directory and looks for ledgora.db in it, so the file above must carry exactly
  // that name.
  auto db = db::Open(dir.path());
  ASSERT_TRUE(db) << db.error().message;
  Service svc{*db};
  auto c = svc.Get(3);
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->billingAddress, "1 Old Road\nOldtown");
  for (const char* field : {"addressStreet", "addressLine2", "addressPostcode", "addressCity",
                            "addressSubdivision", "addressCountry", "vatId", "buyerReference",
                            "endpointScheme", "endpointId", "einvoiceFormat"}) {
    EXPECT_EQ(json::Json(*c).at(field), "") << field;
  }
  EXPECT_FALSE(postal::IsStructured(PostalAddress(*c)));
  // Saving the old record unchanged keeps it unstructured.
  CreateInput same;
  same.name = c->name;
  same.billingAddress = *c->billingAddress;
  auto saved = svc.Update(3, same);
  ASSERT_TRUE(saved) << saved.error().message;
  // Comparing the serialised records also covers fields the loop above does not name.
  EXPECT_EQ(json::Json(*saved).dump(), json::Json(*c).dump());
}

}  // namespace
}  // namespace ledgora::customers
