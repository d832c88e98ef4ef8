#pragma once
// The people and businesses invoices are addressed to.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "activity/activity.h"
#include "base/json.h"
#include "clock/clock.h"
#include "db/db.h"
#include "postal/postal.h"

namespace ledgora::customers {

struct Customer {
  int64_t id = 0;
  std::optional<std::string> code;
  std::string name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> billingAddress;
  std::string defaultCurrencyCode;
  int64_t paymentTermsDays = 0;
  std::optional<std::string> notes;
  bool isArchived = false;
  // What e-invoices need; empty when absent. The structured address prints
  // in place of billingAddress once any of it is filled.
  std::string addressStreet, addressLine2, addressPostcode, addressCity, addressSubdivision,
      addressCountry;
  std::string vatId, buyerReference, endpointScheme, endpointId, einvoiceFormat;
  std::string createdAt;  // not sent to the interface
  std::string updatedAt;  // not sent to the interface
};

// What the interface sends for create and update; empty text means absent.
struct CreateInput {
  std::string code;
  std::string name;
  std::string email;
  std::string phone;
  std::string billingAddress;
  std::string defaultCurrencyCode;
  int64_t paymentTermsDays = 0;
  std::string notes;
  std::string addressStreet, addressLine2, addressPostcode, addressCity, addressSubdivision,
      addressCountry;
  std::string vatId, buyerReference, endpointScheme, endpointId, einvoiceFormat;
};

struct ListFilter {
  bool includeArchived = false;
  std::string search;
};

// One window of List's rows, with how many rows the whole list has.
struct Page {
  int64_t total = 0;
  std::vector<Customer> customers;
};

struct Service {
  std::shared_ptr<db::Db> db;
  const activity::Service* activity = nullptr;        // absent: changes are not logged
  const clock::Clock* clock = &clock::SystemClock();  // stamps the rows

  Result<Customer> Create(const CreateInput& in) const;
  // Replaces every editable field; archive state and creation time stay.
  Result<Customer> Update(int64_t id, const CreateInput& in) const;
  // Refused while invoices or recurring templates refer to the customer.
  Status Delete(int64_t id) const;
  Result<Customer> SetArchived(int64_t id, bool archived) const;
  Result<Customer> Get(int64_t id) const;
  // Never null: an empty result is an empty list.
  Result<std::vector<Customer>> List(const ListFilter& filter) const;
  // Rows offset .. offset + limit - 1 of what List answers for the filter,
  // and how many it answers in all.
  Result<Page> ListPage(const ListFilter& filter, int64_t offset, int64_t limit) const;
};

postal::Address PostalAddress(const Customer& customer);

// Reads one customer on a connection the caller holds (inside its
// transaction, for instance); "customer not found" with ErrorKind::NotFound.
Result<Customer> loadByID(db::Conn& conn, int64_t id);

void to_json(json::Json& j, const Customer& c);
json::Ordered Describe(json::Schema& schema, const Customer*);
void Read(const json::Json& j, CreateInput& in);
json::Ordered Describe(json::Schema& schema, const CreateInput*);
void Read(const json::Json& j, ListFilter& f);
json::Ordered Describe(json::Schema& schema, const ListFilter*);
void to_json(json::Json& j, const Page& p);
json::Ordered Describe(json::Schema& schema, const Page*);

}  // namespace ledgora::customers
