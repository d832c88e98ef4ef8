/*
 * Tests the customer service against a real database: cleaning and checking input, the stored row,
 * the JSON form, listing and search, and the activity row that goes with each change. Helpers on
 * the fixture read the tables directly, so a test can compare what the service returned with what
 * was stored and logged. Refusals are tried through both Create and Update and must leave no
 * trace. The last fixture makes the log insert or the commit fail, to show that a change and its
 * activity row are stored together.
 */
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "customers/customers.h"
#include "logging/logging.h"
#include "support/db_fixture.h"

namespace ledgora::customers {
namespace {

using json::Json;

const char* const kCodeTaken = "a customer with that code already exists";
const char* const kHasInvoices =
    "this customer has invoices or recurring templates — archive the customer instead, or delete "
    "those first";
// Given when the input passes the service's own rules but the table refuses the row.
const char* const kCheckFailed =
    "couldn't save this customer — check the name is filled in and the currency is a 3-letter "
    "code";
const char* const kCurrency = "currency code must be a 3-letter ISO code (e.g. USD, EUR, ZAR)";

// n counts copies and not bytes, so repeating one multi-byte letter 201 times gives 201 characters
// but more bytes. Zero gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A name is the only field that has to be filled in, so this is the smallest input that is
// accepted.
CreateInput named(const std::string& name) {
  CreateInput in;
  in.name = name;
  return in;
}

// An input that fails, made from a valid one by `change`.
struct Refusal {
  const char* what;
  std::function<void(CreateInput&)> change;
  std::string message;
};

// The service keeps a pointer to the activityLog member, so the member can be replaced in place
// and the service will use the new one. After Reopen() a test has to hand the new database to the
// service itself.
class CustomersTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    activityLog = activity::Service{database};
    svc = Service{database, &activityLog};
  }

  // For inputs that are expected to be accepted. A refusal marks the test failed and gives back an
  // empty customer.
  Customer create(const CreateInput& in) {
    auto c = svc.Create(in);
    EXPECT_TRUE(c) << c.error().message;
    return c ? *c : Customer{};
  }
  Customer create(const std::string& name) { return create(named(name)); }

  std::vector<activity::Entry> log() { return *activityLog.List("customer", 1000); }

  // Returns the first column of the first row, so the query has to yield a row, as SELECT COUNT(*)
  // does.
  int64_t count(const std::string& sql) {
    return database->Read([&](db::Conn& c) {
      auto st = c.Prepare(sql);
      EXPECT_TRUE(st) << st.error().message;
      EXPECT_TRUE(*st->Step());
      return st->Int(0);
    });
  }

  // Read hands out the connection and the script may hold any SQL, so this is also how tests
  // change rows and add triggers behind the service's back.
  void exec(const std::string& sql) {
    auto done = database->Read([&](db::Conn& c) { return c.ExecScript(sql); });
    ASSERT_TRUE(done) << done.error().message;
  }

  // The whole stored row as text, NULL shown as "NULL".
  std::string storedRow(int64_t id) {
    // Joining text with a NULL gives NULL in SQL, so each column that may be empty goes through
    // ifnull; without that one missing phone would hide the whole row. An unknown id reads as
    // "<missing>".
    return database->Read([&](db::Conn& c) {
      auto st = c.Query(
          "SELECT ifnull(code, 'NULL') || '|' || name || '|' || ifnull(email, 'NULL') || '|' || "
          "ifnull(phone, 'NULL') || '|' || ifnull(billing_address, 'NULL') || '|' || "
          "default_currency_code || '|' || payment_terms_days || '|' || ifnull(notes, 'NULL') || "
          "'|' || is_archived || '|' || created_at || '|' || updated_at FROM customers WHERE id = "
          "?",
          id);
      EXPECT_TRUE(st);
      auto row = st->Step();
      return row && *row ? st->Text(0) : std::string("<missing>");
    });
  }

  // The customer's id also serves as the invoice number, so different customers get different
  // numbers, but a second call for the same customer would repeat one.
  void insertInvoice(int64_t customerId) {
    exec(fmt::format(
        "INSERT INTO invoices (number, customer_id, issue_date, due_date, created_at, updated_at) "
        "VALUES ('INV-{0}', {0}, '2024-01-01', '2024-01-31', '2024-01-01T00:00:00Z', "
        "'2024-01-01T00:00:00Z')",
        customerId));
  }

  // Create and Update refuse each with its message; the one stored
  // customer and its one log row stay as they were.
  void expectRefusedAndNothingWritten(std::span<const Refusal> cases);

  activity::Service activityLog;
  Service svc;
};

// Stops at an unexpected success, because there is then no error to read. Both the wording and the
// kind have to match exactly.
void expectError(const Status& s, const std::string& message, ErrorKind kind) {
  ASSERT_FALSE(s) << "expected: " << message;
  EXPECT_EQ(s.error().message, message);
  EXPECT_EQ(s.error().kind, kind);
}

template <class T>
void expectError(const Result<T>& r, const std::string& message, ErrorKind kind) {
  ASSERT_FALSE(r) << "expected: " << message;
  EXPECT_EQ(r.error().message, message);
  EXPECT_EQ(r.error().kind, kind);
}

// Sends each bad input through Create and Update, which have to refuse it alike. The single log
// row expected at the end is the one from creating the existing customer.
void CustomersTest::expectRefusedAndNothingWritten(std::span<const Refusal> cases) {
  auto existing = create("Existing");
  auto storedBefore = storedRow(existing.id);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from a valid input, so only what its change does can cause the
    // refusal.
    CreateInput in = named("Valid Name");
    c.change(in);
    expectError(svc.Create(in), c.message, ErrorKind::Invalid);
    expectError(svc.Update(existing.id, in), c.message, ErrorKind::Invalid);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 1);
  EXPECT_EQ(storedRow(existing.id), storedBefore);
  EXPECT_EQ(log().size(), 1u);
}

// Outer white space goes, blank text becomes null, and the currency is put in capitals, while the
// code keeps its mixed case and the address its inner line break. The returned record, the stored
// row and the log must then agree.
TEST_F(CustomersTest, CreateStoresTheCleanedInputAndLogsTheNewRecord) {
  CreateInput in;
  in.code = "  Ab-1 ";
  // The leading character is a no-break space, so trimming has to go beyond plain ASCII blanks.
  in.name = "\u00a0 Acme Ltd\t";
  in.email = "  Jane Doe <jane@acme.example> ";
  in.phone = "   ";
  in.billingAddress = " 1 High Street\nSpringfield \n";
  in.defaultCurrencyCode = " eur ";
  // Negative terms are raised to 0 instead of being refused, unlike terms above 365.
  in.paymentTermsDays = -5;
  in.notes = "";
  auto c = create(in);

  EXPECT_EQ(c.code, "Ab-1");
  EXPECT_EQ(c.name, "Acme Ltd");
  EXPECT_EQ(c.email, "Jane Doe <jane@acme.example>");
  EXPECT_EQ(c.phone, std::nullopt);
  EXPECT_EQ(c.billingAddress, "1 High Street\nSpringfield");
  EXPECT_EQ(c.defaultCurrencyCode, "EUR");
  EXPECT_EQ(c.paymentTermsDays, 0);
  EXPECT_EQ(c.notes, std::nullopt);
  EXPECT_FALSE(c.isArchived);
  EXPECT_EQ(c.createdAt, c.updatedAt);
  // The same value fills both timestamps, since a new record counts as last changed when it was
  // created.
  EXPECT_EQ(storedRow(c.id), fmt::format("Ab-1|Acme Ltd|Jane Doe <jane@acme.example>|NULL|"
                                         "1 High Street\nSpringfield|EUR|0|NULL|0|{0}|{0}",
                                         c.createdAt));

  auto entries = log();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].entityId, c.id);
  EXPECT_EQ(entries[0].action, "create");
  EXPECT_EQ(entries[0].summary, "Customer created: Acme Ltd");
  EXPECT_EQ(entries[0].before, std::nullopt);
  EXPECT_EQ(entries[0].after, Json(c).dump());

  Reopen();
  // The service still holds the old database after a reopen, so it has to be given the new one
  // before it can read.
  svc.db = database;
  auto again = svc.Get(c.id);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(Json(*again), Json(c));
  // Compared on its own because the JSON form leaves the timestamps out.
  EXPECT_EQ(again->createdAt, c.createdAt);
}

// The older optional fields travel as null when empty, while the e-invoice fields travel as empty
// strings. Decoding goes the other way and only fills in the input; cleaning is left to Create and
// Update.
TEST_F(CustomersTest, RecordTravelsAsJsonWithNullsAndWithoutTimestamps) {
  CreateInput in = named("Acme");
  in.email = "ap@acme.example";
  in.paymentTermsDays = 30;
  auto c = create(in);
  EXPECT_EQ(Json(c), Json::parse(fmt::format(
                         R"({{"id":{},"code":null,"name":"Acme","email":"ap@acme.example",
                         "phone":null,"billingAddress":null,"defaultCurrencyCode":"USD",
                         "paymentTermsDays":30,"notes":null,"isArchived":false,
                         "addressStreet":"","addressLine2":"","addressPostcode":"",
                         "addressCity":"","addressSubdivision":"","addressCountry":"",
                         "vatId":"","buyerReference":"","endpointScheme":"","endpointId":"",
                         "einvoiceFormat":""}})",
                         c.id)));

  // A null code and an absent phone both decode to an empty string, and the unknown key is
  // ignored. The currency stays in small letters at this stage.
  auto decoded = json::Decode<CreateInput>(Json::parse(
      R"({"code":null,"name":"Bee","email":"b@x.org","billingAddress":"Road 1",
          "defaultCurrencyCode":"gbp","paymentTermsDays":14,"unknown":true})"));
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->code, "");
  EXPECT_EQ(decoded->name, "Bee");
  EXPECT_EQ(decoded->email, "b@x.org");
  EXPECT_EQ(decoded->phone, "");
  EXPECT_EQ(decoded->billingAddress, "Road 1");
  EXPECT_EQ(decoded->defaultCurrencyCode, "gbp");
  EXPECT_EQ(decoded->paymentTermsDays, 14);

  // A number sent as text is refused rather than converted, and the message names the field.
  auto wrongType =
      json::Decode<CreateInput>(Json::parse(R"({"name":"Bee","paymentTermsDays":"14"})"));
  expectError(wrongType, "field paymentTermsDays: expected a whole number", ErrorKind::Invalid);

  auto filter = json::Decode<ListFilter>(Json::parse(R"({"includeArchived":true,"search":" x "})"));
  ASSERT_TRUE(filter);
  EXPECT_TRUE(filter->includeArchived);
  EXPECT_EQ(filter->search, " x ");
  // An empty object is a valid filter and means no archived customers and no search.
  auto empty = json::Decode<ListFilter>(Json::object());
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->includeArchived);
  EXPECT_EQ(empty->search, "");
}

// Where two fields are wrong, the message shows which rule runs first: name, then email, then
// currency, then payment terms, and the length of the code after those.
TEST_F(CustomersTest, InvalidInputIsRefusedWithTheFirstFailingRuleAndNothingIsWritten) {
  // Lengths count characters, not bytes. The long email is 190 + 12 = 202 characters. The address
  // is 1430 x 7 = 10010, and still 10009 once its last line break is trimmed. The notes are 2000 x
  // 5 + 1 = 10001; the closing "!" keeps the last space from being trimmed, which would otherwise
  // leave 9999 and pass.
  const Refusal cases[] = {
      {"blank name", [](CreateInput& in) { in.name = " \t "; }, "name is required"},
      {"blank name wins over a bad email",
       [](CreateInput& in) {
         in.name = "";
         in.email = "a@";
       },
       "name is required"},
      {"201 multi-byte letters", [](CreateInput& in) { in.name = repeat("日", 201); },
       "name must be 200 characters or fewer"},
      {"nothing after the at sign", [](CreateInput& in) { in.email = "a@"; },
       "email address doesn't look valid"},
      {"an unclosed comment", [](CreateInput& in) { in.email = "bob@x.com (Bob"; },
       "email address doesn't look valid"},
      {"two addresses", [](CreateInput& in) { in.email = "a@b.c, d@e.f"; },
       "email address doesn't look valid"},
      {"header injection", [](CreateInput& in) { in.email = "a@b.c\r\nBcc: x@y.z"; },
       "email address doesn't look valid"},
      {"bad email wins over a bad currency",
       [](CreateInput& in) {
         // Both fields are invalid here, so the message tells which of them is checked first.
         in.email = "nope";
         in.defaultCurrencyCode = "EURO";
       },
       "email address doesn't look valid"},
      {"four letters", [](CreateInput& in) { in.defaultCurrencyCode = "EURO"; }, kCurrency},
      {"two letters", [](CreateInput& in) { in.defaultCurrencyCode = " us "; }, kCurrency},
      {"bad currency wins over bad terms",
       [](CreateInput& in) {
         in.defaultCurrencyCode = "EURO";
         in.paymentTermsDays = 400;
       },
       kCurrency},
      {"366 days", [](CreateInput& in) { in.paymentTermsDays = 366; },
       "payment terms must be between 0 and 365 days"},
      {"long email", [](CreateInput& in) { in.email = repeat("a", 190) + "@example.com"; },
       "email address is longer than 200 characters"},
      {"bad terms win over a long code",
       [](CreateInput& in) {
         // The terms are one day over the limit and the code one character over, and only the
         // terms may be reported.
         in.paymentTermsDays = 366;
         in.code = repeat("c", 201);
       },
       "payment terms must be between 0 and 365 days"},
      {"long code", [](CreateInput& in) { in.code = repeat("ç", 201); },
       "code is longer than 200 characters"},
      {"long phone", [](CreateInput& in) { in.phone = repeat("5", 201); },
       "phone is longer than 200 characters"},
      {"long address", [](CreateInput& in) { in.billingAddress = repeat("Straße\n", 1430); },
       "billing address is longer than 10000 characters"},
      {"long notes", [](CreateInput& in) { in.notes = repeat("ноты ", 2000) + "!"; },
       "notes is longer than 10000 characters"},
  };
  expectRefusedAndNothingWritten(cases);
}

// Fills in each e-invoice field, some of them untidily on purpose: spaces around the street, and
// the country and scheme in small letters.
CreateInput withEinvoiceFields() {
  CreateInput in = named("Müller GmbH");
  in.addressStreet = " Hauptstraße 1 ";
  in.addressLine2 = "Hinterhaus";
  in.addressPostcode = "10115";
  in.addressCity = "Berlin";
  in.addressSubdivision = "Berlin";
  in.addressCountry = " de ";
  // Cleaning drops the space, dot and dash and raises the prefix, which gives DE123456789.
  in.vatId = "de 123.456-789";
  in.buyerReference = "04011000-12345-03";
  in.endpointScheme = "em";
  in.endpointId = "ap@mueller.example";
  in.einvoiceFormat = "xrechnung-ubl";
  return in;
}

// Follows one customer through create, update and each way of reading, with the log checked after
// both writes.
TEST_F(CustomersTest, EinvoiceFieldsRoundTripCleanedThroughCreateUpdateGetListAndTheLog) {
  auto c = create(withEinvoiceFields());
  EXPECT_EQ(c.addressStreet, "Hauptstraße 1");
  EXPECT_EQ(c.addressLine2, "Hinterhaus");
  EXPECT_EQ(c.addressPostcode, "10115");
  EXPECT_EQ(c.addressCity, "Berlin");
  EXPECT_EQ(c.addressSubdivision, "Berlin");
  EXPECT_EQ(c.addressCountry, "DE");
  EXPECT_EQ(c.vatId, "DE123456789");
  EXPECT_EQ(c.buyerReference, "04011000-12345-03");
  EXPECT_EQ(c.endpointScheme, "EM");
  EXPECT_EQ(c.endpointId, "ap@mueller.example");
  EXPECT_EQ(c.einvoiceFormat, "xrechnung-ubl");
  EXPECT_EQ(log().front().after, Json(c).dump());

  // The street, postcode and buyer reference are left out. An update replaces the whole set of
  // fields, so they must end up empty rather than keep their old values.
  CreateInput changed = named("Müller GmbH");
  changed.addressCity = "Potsdam";
  changed.addressCountry = "AT";
  changed.vatId = "ATU12345678";
  changed.endpointScheme = "0088";
  changed.endpointId = "4000001000005";
  changed.einvoiceFormat = "peppol";
  auto updated = svc.Update(c.id, changed);
  ASSERT_TRUE(updated) << updated.error().message;
  EXPECT_EQ(updated->addressStreet, "");
  EXPECT_EQ(updated->addressCity, "Potsdam");
  EXPECT_EQ(updated->addressCountry, "AT");
  EXPECT_EQ(updated->vatId, "ATU12345678");
  EXPECT_EQ(updated->endpointScheme, "0088");
  EXPECT_EQ(updated->endpointId, "4000001000005");
  EXPECT_EQ(updated->einvoiceFormat, "peppol");
  EXPECT_EQ(log().front().before, Json(c).dump());
  EXPECT_EQ(log().front().after, Json(*updated).dump());
  // Cleared text is stored as NULL, as the older optional fields are.
  EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM customers WHERE id = {} AND address_street "
                              "IS NULL AND buyer_reference IS NULL",
                              c.id)),
            1);

  Reopen();
  // Both services hold the database, so both are rebuilt once it has been reopened.
  activityLog = activity::Service{database};
  svc = Service{database, &activityLog};
  auto again = svc.Get(c.id);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(Json(*again), Json(*updated));
  auto listed = svc.List({});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(Json(listed->front()), Json(*updated));
  // Get, List and ListPage must all give the same record, so a field missing from one of them
  // would show here.
  auto page = svc.ListPage({}, 0, 10);
  ASSERT_TRUE(page);
  EXPECT_EQ(Json(page->customers.at(0)), Json(*updated));
}

// Each message says what is wrong with the value and, in most cases, what to enter instead. A
// scheme and its address go together: giving either one alone is refused.
TEST_F(CustomersTest, EinvoiceFieldsAreRefusedWithWhatToFixAndNothingIsWritten) {
  // The country is put in capitals before it is looked up, so "el" is reported as EL. The format
  // gets no such help and has to match exactly, which is why "PEPPOL" is refused although "peppol"
  // is valid.
  const Refusal cases[] = {
      {"unknown country", [](CreateInput& in) { in.addressCountry = "XX"; },
       "XX is not a country code"},
      {"three-letter country", [](CreateInput& in) { in.addressCountry = "DEU"; },
       "\"DEU\" is not a country code: it is two capital letters, like DE"},
      {"Greece's VAT prefix as a country", [](CreateInput& in) { in.addressCountry = "el"; },
       "EL is Greece's VAT prefix, not a country code — Greece's country code is GR"},
      {"VAT number without a prefix", [](CreateInput& in) { in.vatId = "123456789"; },
       "a VAT number starts with its two-letter country prefix, like DE or EL"},
      {"VAT number from outside Europe", [](CreateInput& in) { in.vatId = "US123456"; },
       "US is not a European VAT prefix: use an EU country's, XI for Northern Ireland, CH, GB "
       "or NO"},
      {"unknown format", [](CreateInput& in) { in.einvoiceFormat = "pdf"; },
       "\"pdf\" is not an e-invoice format: use facturx, xrechnung-cii, xrechnung-ubl or peppol"},
      {"format in capitals", [](CreateInput& in) { in.einvoiceFormat = "PEPPOL"; },
       "\"PEPPOL\" is not an e-invoice format: use facturx, xrechnung-cii, xrechnung-ubl or "
       "peppol"},
      {"three-digit scheme",
       [](CreateInput& in) {
         // The address is filled in as well, so the only thing wrong is the three-digit scheme.
         in.endpointScheme = "088";
         in.endpointId = "4000001000005";
       },
       "the electronic address scheme is EM for an e-mail address or a four-digit code such as "
       "0088"},
      {"scheme without an address", [](CreateInput& in) { in.endpointScheme = "EM"; },
       "the electronic address is missing: fill it in or clear its scheme"},
      {"address without a scheme", [](CreateInput& in) { in.endpointId = "ap@x.example"; },
       "the electronic address needs its scheme: EM for an e-mail address or a four-digit code"},
      {"long street", [](CreateInput& in) { in.addressStreet = repeat("ß", 201); },
       "street is longer than 200 characters"},
      {"long city", [](CreateInput& in) { in.addressCity = repeat("c", 201); },
       "city is longer than 200 characters"},
      {"long buyer reference", [](CreateInput& in) { in.buyerReference = repeat("r", 201); },
       "buyer reference is longer than 200 characters"},
      {"long electronic address",
       [](CreateInput& in) {
         // A valid scheme is needed for the case to be about the address alone, which is one
         // character too long.
         in.endpointScheme = "9930";
         in.endpointId = repeat("1", 201);
       },
       "electronic address is longer than 200 characters"},
  };
  expectRefusedAndNothingWritten(cases);
}

TEST_F(CustomersTest, AnAddressWithACommentIsOneMailboxAndIsStoredAsTyped) {
  // A comment may stand before or after the address. The space and the tab added around it are
  // trimmed, while the text between them is kept as it is, including the comment.
  for (const char* email : {"bob@x.com (Bob)", "(work) Bob <bob@x.com>"}) {
    CreateInput in = named("Bob");
    in.email = std::string(" ") + email + "\t";
    EXPECT_EQ(create(in).email, email);
  }
}

// The counterpart of the refusals: each value sits exactly on its limit and has to be accepted.
TEST_F(CustomersTest, LimitsAcceptTheirEdgeValues) {
  CreateInput in = named(repeat("日", 200));
  in.paymentTermsDays = 365;
  // The four spaces would bring this to 204 characters, so the length must be measured after
  // trimming.
  in.code = "  " + repeat("ç", 200) + "  ";
  // The domain part has 12 characters, which makes 188 + 12 = 200.
  in.email = repeat("a", 188) + "@example.com";
  in.phone = repeat("5", 200);
  // Each repeat has 7 characters, so 1428 x 7 + 4 = 10000. Ending in digits instead of a line
  // break keeps trimming from shortening it.
  in.billingAddress = repeat("Straße\n", 1428) + "1234";
  in.notes = repeat("日", 10000);
  auto c = create(in);
  // 200 characters of three bytes each: the limit is on characters, and the text is stored uncut.
  EXPECT_EQ(c.name.size(), 600u);
  EXPECT_EQ(c.paymentTermsDays, 365);
  EXPECT_EQ(c.code, repeat("ç", 200));
  EXPECT_EQ(c.notes->size(), 30000u);
}

// A blank currency falls back to USD and small letters are raised. What the length rule lets
// through by mistake of measure is caught by the table.
TEST_F(CustomersTest, CurrencyIsUpperCasedDefaultedAndGuardedByTheTable) {
  CreateInput blank = named("Blank");
  blank.defaultCurrencyCode = "   ";
  EXPECT_EQ(create(blank).defaultCurrencyCode, "USD");
  CreateInput lower = named("Lower");
  lower.defaultCurrencyCode = "\tzar ";
  EXPECT_EQ(create(lower).defaultCurrencyCode, "ZAR");

  // Three bytes but fewer than three characters pass the length rule; the
  // table's own check refuses them.
  for (const char* code : {"€", "éa"}) {
    SCOPED_TRACE(code);
    CreateInput in = named("Euro");
    in.defaultCurrencyCode = code;
    expectError(svc.Create(in), kCheckFailed, ErrorKind::Invalid);
    // Supplies an existing customer to update, so that the second path reaches the table's check
    // too.
    auto existing = svc.List({});
    ASSERT_TRUE(existing);
    expectError(svc.Update(existing->front().id, in), kCheckFailed, ErrorKind::Invalid);
  }
  // Only the two valid customers are there, so neither the creates nor the updates left anything
  // behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = 'Euro'"), 0);
}

// Two customers without a code do not clash, because a blank code is stored as NULL. Codes that
// are given must differ, compared after trimming but with capitals kept apart.
TEST_F(CustomersTest, BlankCodesAreNullAndNonEmptyCodesAreUniqueExactly) {
  CreateInput spaces = named("One");
  spaces.code = "   ";
  auto one = create(spaces);
  spaces.name = "Two";
  auto two = create(spaces);
  EXPECT_EQ(one.code, std::nullopt);
  EXPECT_EQ(two.code, std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE code IS NULL"), 2);

  CreateInput acme = named("Acme");
  acme.code = "ACME";
  create(acme);
  CreateInput copy = named("Acme Copy");
  copy.code = " ACME ";
  expectError(svc.Create(copy), kCodeTaken, ErrorKind::Conflict);
  // An update can cause the same clash as a create and is refused in the same way.
  expectError(svc.Update(one.id, copy), kCodeTaken, ErrorKind::Conflict);
  EXPECT_EQ(svc.Get(one.id)->code, std::nullopt);

  // Small letters make this a different code from ACME, so it is accepted.
  copy.code = "acme";
  EXPECT_EQ(create(copy).code, "acme");
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 4);
  // Four customers and four rows: the two refused writes logged nothing.
  EXPECT_EQ(log().size(), 4u);
}

// Update overwrites what the user can edit and clears what the input leaves out, but the archive
// flag and the creation time are not its business and must survive.
TEST_F(CustomersTest, UpdateReplacesEditableFieldsAndKeepsArchiveStateAndCreationTime) {
  CreateInput in = named("Old Name");
  in.code = "C1";
  in.email = "old@example.com";
  in.notes = "keep?";
  auto c = create(in);
  ASSERT_TRUE(svc.SetArchived(c.id, true));
  // Moves both times into the past, so that a kept creation time and a new update time can be told
  // apart even when the test runs within a second.
  exec(
      fmt::format("UPDATE customers SET created_at = '2001-02-03T04:05:06Z', "
                  "updated_at = '2001-02-03T04:05:06Z' WHERE id = {}",
                  c.id));
  // Read after the direct change to the table, so that it matches what the update will find and
  // log as the state before.
  auto before = *svc.Get(c.id);

  CreateInput edit = named(" New Name ");
  edit.phone = "+27 21 555 0100";
  edit.defaultCurrencyCode = "gbp";
  edit.paymentTermsDays = 30;
  auto after = svc.Update(c.id, edit);
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_EQ(after->name, "New Name");
  EXPECT_EQ(after->code, std::nullopt);
  EXPECT_EQ(after->email, std::nullopt);
  EXPECT_EQ(after->notes, std::nullopt);
  EXPECT_EQ(after->phone, "+27 21 555 0100");
  EXPECT_EQ(after->defaultCurrencyCode, "GBP");
  EXPECT_EQ(after->paymentTermsDays, 30);
  EXPECT_TRUE(after->isArchived);
  EXPECT_EQ(after->createdAt, "2001-02-03T04:05:06Z");
  EXPECT_NE(after->updatedAt, "2001-02-03T04:05:06Z");
  EXPECT_EQ(Json(*svc.Get(c.id)), Json(*after));

  auto entries = log();
  // The three rows are the create, the archive and the update, newest first.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].action, "update");
  EXPECT_EQ(entries[0].entityId, c.id);
  EXPECT_EQ(entries[0].summary, "Customer updated: New Name");
  EXPECT_EQ(entries[0].before, Json(before).dump());
  EXPECT_EQ(entries[0].after, Json(*after).dump());

  expectError(svc.Update(c.id + 100, edit), "customer not found", ErrorKind::NotFound);
  // Updating an unknown customer adds no row.
  EXPECT_EQ(log().size(), 3u);
}

// Setting the state a customer already has is a success that writes nothing: no new update time
// and no activity row. This holds for archiving and for restoring.
TEST_F(CustomersTest, ArchivingTwiceWritesOneRowAndLeavesTheRecordAlone) {
  auto c = create("Acme");
  auto archived = svc.SetArchived(c.id, true);
  ASSERT_TRUE(archived) << archived.error().message;
  EXPECT_TRUE(archived->isArchived);

  // With an old time in the row, a second write would show as a change to the current time.
  exec(fmt::format("UPDATE customers SET updated_at = '2001-02-03T04:05:06Z' WHERE id = {}", c.id));
  auto again = svc.SetArchived(c.id, true);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_TRUE(again->isArchived);
  EXPECT_EQ(again->updatedAt, "2001-02-03T04:05:06Z");
  EXPECT_EQ(svc.Get(c.id)->updatedAt, "2001-02-03T04:05:06Z");

  auto restored = svc.SetArchived(c.id, false);
  ASSERT_TRUE(restored);
  EXPECT_FALSE(restored->isArchived);
  EXPECT_NE(restored->updatedAt, "2001-02-03T04:05:06Z");
  // The customer is already restored, so this call must not add a fourth row.
  ASSERT_TRUE(svc.SetArchived(c.id, false));

  auto entries = log();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].action, "archive");
  EXPECT_EQ(entries[1].summary, "Customer archived: Acme");
  // The record as it was created, before the flag changed.
  EXPECT_EQ(entries[1].before, Json(c).dump());
  EXPECT_EQ(entries[1].after, Json(*archived).dump());
  EXPECT_EQ(entries[0].action, "restore");
  EXPECT_EQ(entries[0].summary, "Customer restored: Acme");

  expectError(svc.SetArchived(c.id + 1, true), "customer not found", ErrorKind::NotFound);
  expectError(svc.Get(c.id + 1), "customer not found", ErrorKind::NotFound);
}

// The log keeps the whole deleted record as the state before and nothing as the state after, and
// the other customer is untouched.
TEST_F(CustomersTest, DeleteRemovesTheRowAndLogsWhatWasThere) {
  auto keep = create("Keep");
  auto gone = create("Gone");
  ASSERT_TRUE(svc.Delete(gone.id));
  expectError(svc.Get(gone.id), "customer not found", ErrorKind::NotFound);
  EXPECT_TRUE(svc.Get(keep.id));

  auto entries = log();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].action, "delete");
  EXPECT_EQ(entries[0].entityId, gone.id);
  EXPECT_EQ(entries[0].summary, "Customer deleted: Gone");
  EXPECT_EQ(entries[0].before, Json(gone).dump());
  EXPECT_EQ(entries[0].after, std::nullopt);
}

TEST_F(CustomersTest, DeleteIsRefusedWhileReferencedAndEveryFailureIsLogged) {
  // Sends the program's log to a file in the test's directory, so the lines written by the failing
  // deletes can be read afterwards.
  auto logs = logging::Setup(dir / "logdata");
  ASSERT_TRUE(logs) << logs.error().message;

  auto billed = create("Billed");
  // One customer is held by an invoice and the other by a recurring template. Either is enough to
  // block the delete, and both give the same message.
  insertInvoice(billed.id);
  auto scheduled = create("Scheduled");
  exec(
      fmt::format("INSERT INTO recurring_templates (name, customer_id, start_date, next_run_date, "
                  "created_at, updated_at) VALUES ('Monthly', {}, '2024-01-01', '2024-02-01', "
                  "'2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')",
                  scheduled.id));
  const int64_t unknown = scheduled.id + 50;

  expectError(svc.Delete(billed.id), kHasInvoices, ErrorKind::Conflict);
  expectError(svc.Delete(scheduled.id), kHasInvoices, ErrorKind::Conflict);
  expectError(svc.Delete(unknown), "customer not found", ErrorKind::NotFound);
  // The log is closed before the file is read, so that the lines are complete by then.
  logs->close();

  EXPECT_TRUE(svc.Get(billed.id));
  EXPECT_TRUE(svc.Get(scheduled.id));
  // Only the two creates are in the activity log; failed deletes go to the program's log file
  // instead.
  EXPECT_EQ(log().size(), 2u);

  std::ifstream file(logs->logPath);
  std::stringstream text;
  text << file.rdbuf();
  auto content = text.str();
  for (auto [id, message] : {std::pair<int64_t, std::string>{billed.id, kHasInvoices},
                             {scheduled.id, kHasInvoices},
                             {unknown, "customer not found"}}) {
    auto expected =
        fmt::format(" level=ERROR msg=\"customer delete failed\" id={} err=\"{}\"\n", id, message);
    EXPECT_NE(content.find(expected), std::string::npos) << expected << "\nin:\n" << content;
  }
}

// The loader takes a connection instead of the database, which lets a caller read a customer as
// part of its own open transaction. An unknown id is reported just as Get does.
TEST_F(CustomersTest, LoaderReadsInsideACallersTransaction) {
  auto c = create("Acme");
  auto tx = database->Begin();
  ASSERT_TRUE(tx);
  auto loaded = loadByID(tx->conn(), c.id);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(Json(*loaded), Json(c));
  expectError(loadByID(tx->conn(), c.id + 1), "customer not found", ErrorKind::NotFound);
}

class CustomerListTest : public CustomersTest {
 protected:
  // Shows each customer as its name, with "#" and the code added when there is one, so customers
  // of the same name can be told apart and a whole result compared at once.
  std::vector<std::string> names(const ListFilter& f) {
    auto list = svc.List(f);
    EXPECT_TRUE(list) << list.error().message;
    std::vector<std::string> out;
    if (list) {
      for (const auto& c : *list) out.push_back(c.name + (c.code ? "#" + *c.code : ""));
    }
    return out;
  }
};

// The three spellings of Bravo count as equal, so they appear in the order they were created.
TEST_F(CustomerListTest, OrdersByNameIgnoringCaseThenById) {
  for (const char* name : {"charlie", "Bravo", "alpha", "Delta"}) create(name);
  CreateInput dup = named("Bravo");
  dup.code = "second";
  create(dup);
  create("bravo");
  EXPECT_EQ(names({}), (std::vector<std::string>{"alpha", "Bravo", "Bravo#second", "bravo",
                                                 "charlie", "Delta"}));
}

// The search does not override the archive rule: a matching archived customer still stays hidden
// unless the filter includes archived ones.
TEST_F(CustomerListTest, ArchivedCustomersShowOnlyWhenAskedFor) {
  create("Active");
  auto old = create("Archived");
  ASSERT_TRUE(svc.SetArchived(old.id, true));
  EXPECT_EQ(names({}), std::vector<std::string>{"Active"});
  EXPECT_EQ(names({.includeArchived = true}), (std::vector<std::string>{"Active", "Archived"}));
  EXPECT_EQ(names({.search = "arch"}), std::vector<std::string>{});
  EXPECT_EQ(names({.includeArchived = true, .search = "ARCH"}),
            std::vector<std::string>{"Archived"});
}

TEST_F(CustomerListTest, SearchMatchesNameCodeOrEmailInAnyCase) {
  CreateInput byCode = named("Zulu Traders");
  byCode.code = "acme-7";
  create(byCode);
  CreateInput byEmail = named("Yankee");
  byEmail.email = "Billing <ap@ACME.example>";
  create(byEmail);
  create("Acme Ltd");
  create("Unrelated");
  // Has the searched word only in the phone and the notes, which are not searched, so it must be
  // missing from the results.
  CreateInput phoneOnly = named("Xray");
  phoneOnly.phone = "acme";
  phoneOnly.notes = "acme";
  create(phoneOnly);
  create("Jörg Müller");

  // The trailing space is trimmed, and the matches come from a name, an email and a code in turn,
  // sorted by name.
  EXPECT_EQ(names({.search = "ACME "}),
            (std::vector<std::string>{"Acme Ltd", "Yankee", "Zulu Traders#acme-7"}));
  EXPECT_EQ(names({.search = "MÜLLER"}), std::vector<std::string>{"Jörg Müller"});
  // A search of only white space is no search, so all six customers are listed.
  EXPECT_EQ(names({.search = " \t "}).size(), 6u);

  auto none = svc.List({.search = "nothing like it"});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // No match gives an empty array in JSON, not null.
  EXPECT_EQ(Json(*none).dump(), "[]");

  expectError(svc.List({.search = repeat("ü", 201)}), "search text is longer than 200 characters",
              ErrorKind::Invalid);
  // The two spaces do not count towards the limit of 200, since the text is trimmed first.
  EXPECT_TRUE(svc.List({.search = " " + repeat("ü", 200) + " "}));
}

// SQLite's own LIKE ignores case for ASCII letters only, so these names need matching that knows
// other scripts as well.
TEST_F(CustomerListTest, SearchIgnoresCaseInEveryScript) {
  for (const char* name : {"ȘTEFAN POPESCU", "Nguyễn Văn Đức", "ԱՐԱՄ ՍԱՐԳՍՅԱՆ", "Ödön Straße"})
    create(name);
  CreateInput byCode = named("Coded");
  byCode.code = "ՀԱՅ-1";
  create(byCode);
  struct Case {
    const char* search;
    std::vector<std::string> found;
  };
  // Case is ignored, and "ß" counts as "ss", so STRASSE finds Straße. Accents and marks still
  // matter: "stefan" does not find a name written with "Ș".
  const Case cases[] = {
      {"ștefan", {"ȘTEFAN POPESCU"}},
      {"Ștefan Popescu", {"ȘTEFAN POPESCU"}},
      {"NGUYỄN VĂN ĐỨC", {"Nguyễn Văn Đức"}},
      {"đức", {"Nguyễn Văn Đức"}},
      {"արամ", {"ԱՐԱՄ ՍԱՐԳՍՅԱՆ"}},
      {"հայ-1", {"Coded#ՀԱՅ-1"}},
      {"STRASSE", {"Ödön Straße"}},
      {"stefan", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(names({.search = c.search}), c.found);
  }
}

// Every write and its activity row are stored together or not at all.
class CustomerAtomicityTest : public CustomersTest {
 protected:
  // Snapshot of everything a customer write can touch.
  std::string state() {
    // Joins each customer's id, name, code, flag and update time with the number of activity rows.
    // A null code is turned into empty text, because it would otherwise make that customer drop
    // out of the joined list.
    return database->Read([](db::Conn& c) {
      auto st = c.Prepare(
          "SELECT (SELECT group_concat(id || name || ifnull(code, '') || is_archived || "
          "updated_at, ';') FROM customers) || '/' || (SELECT COUNT(*) FROM activity_log)");
      EXPECT_TRUE(*st->Step());
      return st->Text(0);
    });
  }

  // Runs create, update, archive and delete, each of which has to fail for a cause the caller has
  // set up beforehand. The error goes to the caller's check, and the state must be the same as
  // before the call.
  void runEveryWrite(const std::function<void(const Error&)>& check) {
    CreateInput edit = named("Changed");
    edit.code = "NEW";
    struct Write {
      const char* what;
      std::function<Status()> run;
    };
    const Write writes[] = {
        {"create",
         [&]() -> Status {
           // Passes a failure on and drops the customer on success, which turns the result into
           // the plain Status that the table holds.
           TRY(svc.Create(named("Fresh")));
           return Ok();
         }},
        {"update",
         [&]() -> Status {
           TRY(svc.Update(target.id, edit));
           return Ok();
         }},
        {"archive",
         [&]() -> Status {
           TRY(svc.SetArchived(target.id, true));
           return Ok();
         }},
        {"delete", [&]() { return svc.Delete(target.id); }},
    };
    for (const auto& w : writes) {
      SCOPED_TRACE(w.what);
      // Taken anew for each write, so a leftover of one case is reported there and not blamed on
      // the next.
      auto before = state();
      auto done = w.run();
      ASSERT_FALSE(done);
      check(done.error());
      EXPECT_EQ(state(), before);
    }
  }

  // The target is created before a test makes writes fail, so there is something for update,
  // archive and delete to act on.
  void SetUp() override {
    CustomersTest::SetUp();
    target = create("Target");
    // Makes any change visible in state() even within the same second.
    exec(fmt::format("UPDATE customers SET updated_at = '2001-01-01T00:00:00Z' WHERE id = {}",
                     target.id));
  }

  Customer target;
};

// The customer row is changed first and the log insert then fails. ABORT undoes only that insert,
// so the earlier change disappears only if the service rolls back.
TEST_F(CustomerAtomicityTest, FailingActivityRowUndoesTheChange) {
  exec(
      "CREATE TEMP TRIGGER refuse_activity BEFORE INSERT ON activity_log "
      "BEGIN SELECT RAISE(ABORT, 'activity refused'); END");
  // The exact message shows that each write got as far as its activity row.
  runEveryWrite(
      [](const Error& e) { EXPECT_EQ(e.message, "insert activity_log: activity refused"); });
  exec("DROP TRIGGER refuse_activity");
  // The target has kept its name, so neither the update nor the delete took effect.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = 'Target'"), 1);
}

TEST_F(CustomerAtomicityTest, FailingCommitUndoesTheChangeAndItsActivityRow) {
  // A commit hook that returns a value other than 0 makes SQLite turn the commit into a rollback.
  // By then both the change and its activity row have been written, so this covers the last moment
  // at which a write can fail.
  database->Read([](db::Conn& c) {
    sqlite3_commit_hook(
        c.Handle(), [](void*) { return 1; }, nullptr);
  });
  // Only the start of the message is compared, as the rest comes from SQLite.
  runEveryWrite([](const Error& e) { EXPECT_EQ(e.message.rfind("commit: ", 0), 0u) << e.message; });
  // The hook stays on the connection until it is removed, and the create below would fail with it
  // in place.
  database->Read([](db::Conn& c) { sqlite3_commit_hook(c.Handle(), nullptr, nullptr); });

  // The connection is usable again once commits are allowed.
  auto fresh = svc.Create(named("After"));
  ASSERT_TRUE(fresh) << fresh.error().message;
  // Reopening shows that the new customer was really committed and is not just visible on the old
  // connection.
  Reopen();
  svc.db = database;
  EXPECT_TRUE(svc.Get(fresh->id));
  // The target and the new customer are the only ones, so none of the failed writes came through
  // later.
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 2);
}

}  // namespace
}  // namespace ledgora::customers
