/*
 * Runs the settings service against a fixture database, writing through single keys, batches and
 * typed groups, then checking what reads back, how many rows exist and what the activity log
 * holds. The fixture builds the activity service first and hands its address to the settings
 * service, so a save and its log entry can be examined together. Refusals are matched on their
 * full message, and several tests then check that neither a row nor a log entry was left behind.
 * Tests that reopen the database build new services from it before reading again.
 */
#include <functional>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "support/db_fixture.h"

namespace ledgora::settings {
namespace {

class SettingsTest : public testing::DbTest {
 protected:
  // The base set-up runs first because both services are built from the fixture's database.
  void SetUp() override {
    DbTest::SetUp();
    activity = activity::Service{database};
    svc = Service{database, &activity};
  }
  // Entries come newest first, so log()[0] is the latest logged change. The tests below rely on
  // that order.
  std::vector<activity::Entry> log() { return *activity.List("settings", 1000); }
  // Counts the table directly instead of asking the service, so a default handed out for an
  // unwritten key does not count as a row.
  int64_t rows() {
    return database->Read([](db::Conn& c) {
      auto st = c.Prepare("SELECT COUNT(*) FROM settings");
      EXPECT_TRUE(*st->Step());
      return st->Int(0);
    });
  }
  // ASSERT_FALSE leaves only this helper when it fails, so s.error() is not read on a success,
  // while the calling test carries on with its next line.
  void expectFailure(const Status& s, const std::string& message) {
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, message);
  }

  // Declared before svc, which is given its address: members are destroyed in reverse order, so
  // this one outlives svc.
  activity::Service activity;
  Service svc;
};

TEST_F(SettingsTest, DefaultsApplyOnlyUntilAKeyIsWritten) {
  EXPECT_EQ(*svc.Get("INVOICE_NUMBER_PREFIX"), "INV-");
  EXPECT_EQ(*svc.Get("BRAND_ACCENT_COLOR"), "#5b48cc");
  // A key with no default reads as blank, and so does a key the service does not know; neither is
  // an error.
  EXPECT_EQ(*svc.Get("EMAIL_SMTP_PORT"), "");
  EXPECT_EQ(*svc.Get("NOT_A_KEY"), "");
  // A written blank is a value of its own. From here on it wins over the INV- default, in Get and
  // in GetMany alike, while the unwritten currency still reads as USD.
  ASSERT_TRUE(svc.Set("INVOICE_NUMBER_PREFIX", ""));
  EXPECT_EQ(*svc.Get("INVOICE_NUMBER_PREFIX"), "");
  auto many = svc.GetMany({"INVOICE_NUMBER_PREFIX", "REGIONAL_DEFAULT_CURRENCY"});
  ASSERT_TRUE(many);
  EXPECT_EQ(*many, (Values{{"INVOICE_NUMBER_PREFIX", ""}, {"REGIONAL_DEFAULT_CURRENCY", "USD"}}));
}

TEST_F(SettingsTest, ValidatorsRefuseTheWholeBatchWithTheirMessage) {
  // Each row is matched by index with the same row of messages below, so both arrays must grow
  // together and keep one order. The limits are tested one step outside: 11 where 10 is the
  // highest padding, 366 where 365 is the longest term.
  const std::pair<const char*, const char*> bad[] = {
      {"INVOICE_NUMBER_NEXT", "0"},
      {"INVOICE_NUMBER_NEXT", "1.5"},
      {"INVOICE_NUMBER_PADDING", "11"},
      {"INVOICE_DEFAULT_PAYMENT_TERMS_DAYS", "366"},
      {"REGIONAL_DATE_FORMAT", "DD-MM-YYYY"},
      {"REGIONAL_DEFAULT_CURRENCY", "   "},
      {"REGIONAL_NUMBER_FORMAT", "1234.56"},
      {"UPDATE_CHECK_ENABLED", "yes"},
      {"BRAND_ACCENT_COLOR", "5b48cc"},
      {"BRAND_LOGO_SIZE", "huge"},
      {"INVOICE_EPC_QR", "on"},
      {"INVOICES_LOCK_ONCE_SENT", "yes"},
  };
  const char* messages[] = {
      "next invoice number must be a whole number, 1 or greater",
      "next invoice number must be a whole number, 1 or greater",
      "padding must be between 1 and 10",
      "default payment days must be between 0 and 365",
      "date format must be YYYY-MM-DD, DD/MM/YYYY, or MM/DD/YYYY",
      "default currency must be a 3-letter ISO code",
      "number format must be 1,234.56, 1.234,56, or 1 234,56",
      "update check setting must be true or false",
      "accent colour must be a hex like #5b48cc",
      "logo size must be small, medium or large",
      "payment QR code setting must be true or false",
      "the lock on sent invoices must be true or false",
  };
  // A valid business name travels with each bad value. The row count of 0 after the loop therefore
  // also shows that the good half of a refused batch is not stored.
  for (size_t i = 0; i < std::size(bad); ++i) {
    SCOPED_TRACE(bad[i].first);
    expectFailure(svc.SetMany({{"COMPANY_NAME", "Acme"}, {bad[i].first, bad[i].second}}),
                  messages[i]);
  }
  expectFailure(svc.SetMany({{"", "x"}}), "settings.SetMany: empty key");
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(log().empty());
  // Trimmed where the rule says so.
  EXPECT_TRUE(svc.SetMany({{"INVOICE_NUMBER_NEXT", " 7 "}, {"BRAND_ACCENT_COLOR", ""}}));
}

TEST_F(SettingsTest, EinvoiceIdentifiersAreCheckedWhenFilledAndMayStayEmpty) {
  struct Case {
    const char* key;
    const char* value;
    const char* message;
  };
  // Spaces do not count towards an IBAN's length: the first one has five groups of four, so 20.
  // The DE88 one has all 22 characters and gets as far as the check digits, the only place where
  // it differs from the DE89 number accepted below.
  const Case cases[] = {
      {"COMPANY_COUNTRY", "Germany",
       "\"Germany\" is not a country code: it is two capital letters, like DE"},
      {"COMPANY_COUNTRY", "XX", "XX is not a country code"},
      {"COMPANY_VAT_ID", "GR123456789", "Greek VAT numbers start with EL, not GR"},
      {"BANK_IBAN", "DE89 3704 0044 0532 0130",
       "an IBAN from DE has 22 characters; this one has 20"},
      {"BANK_IBAN", "DE88 3704 0044 0532 0130 00",
       "the IBAN's check digits don't match — check it for a typo"},
      {"BANK_BIC", "COBA", "a BIC has 8 or 11 characters; this one has 4"},
      {"EINVOICE_DEFAULT_FORMAT", "ubl",
       "\"ubl\" is not an e-invoice format: use facturx, xrechnung-cii, xrechnung-ubl or peppol"},
      {"EINVOICE_CONTACT_EMAIL", "billing at acme",
       "contact email doesn't look like an e-mail address"},
      {"EINVOICE_ENDPOINT_SCHEME", "88",
       "the electronic address scheme is EM for an e-mail address or a four-digit code such as "
       "0088"},
      {"EINVOICE_ENDPOINT_SCHEME", "email",
       "the electronic address scheme is EM for an e-mail address or a four-digit code such as "
       "0088"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    expectFailure(svc.SetMany({{"COMPANY_NAME", "Acme"}, {c.key, c.value}}), c.message);
  }
  EXPECT_EQ(rows(), 0);
  // The same keys take a blank, so the checks apply only to a field that has been filled in.
  for (const auto& c : cases) EXPECT_TRUE(svc.Set(c.key, "")) << c.key;
  // The pair of GR and EL is right as it stands: Greece has GR as its country code but EL as its
  // VAT prefix. The contact email may also carry a display name before the address in angle
  // brackets.
  EXPECT_TRUE(svc.SetMany({{"COMPANY_COUNTRY", "GR"},
                           {"COMPANY_VAT_ID", "EL123456789"},
                           {"BANK_IBAN", "DE89 3704 0044 0532 0130 00"},
                           {"BANK_BIC", "COBADEFFXXX"},
                           {"EINVOICE_DEFAULT_FORMAT", "xrechnung-cii"},
                           {"EINVOICE_CONTACT_EMAIL", "Billing <billing@acme.example>"},
                           {"EINVOICE_ENDPOINT_SCHEME", "9930"}}));
  // Label gives the wording for a key that the log summaries use.
  EXPECT_EQ(Label("EINVOICE_ENDPOINT_SCHEME"), "Electronic address scheme");
  EXPECT_EQ(Label("COMPANY_SUBDIVISION"), "Region");
}

TEST_F(SettingsTest, BusinessAndEinvoiceGroupsKeepTheirFieldsInNormalForm) {
  // The values go in with stray spaces and lower case. Address lines and the account holder are
  // only trimmed, so the postcode keeps its inner space; the country is also put in capitals; VAT
  // ID, IBAN and BIC lose their inner spaces as well, so "gb 123 4567 89" becomes GB123456789.
  CompanySettings company{.name = "Acme"};
  company.addressStreet = " 1 Quay Street ";
  company.addressPostcode = "BS1 4XX";
  company.addressCity = "Bristol";
  company.addressSubdivision = "Avon";
  company.addressLine2 = "Unit 4";
  company.addressCountry = " gb ";
  company.vatId = "gb 123 4567 89";
  company.bankIban = "de89 3704 0044 0532 0130 00";
  company.bankBic = "coba de ff";
  company.bankAccountHolder = " Acme Ltd ";
  ASSERT_TRUE(svc.SaveCompany(company));
  auto saved = svc.GetCompany();
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(saved->addressStreet, "1 Quay Street");
  EXPECT_EQ(saved->addressLine2, "Unit 4");
  EXPECT_EQ(saved->addressPostcode, "BS1 4XX");
  EXPECT_EQ(saved->addressCity, "Bristol");
  EXPECT_EQ(saved->addressSubdivision, "Avon");
  EXPECT_EQ(saved->addressCountry, "GB");
  EXPECT_EQ(saved->vatId, "GB123456789");
  EXPECT_EQ(saved->bankIban, "DE89370400440532013000");
  EXPECT_EQ(saved->bankBic, "COBADEFF");
  EXPECT_EQ(saved->bankAccountHolder, "Acme Ltd");
  // Reading the raw key shows that the normal form is what is stored, not something GetCompany
  // makes while reading.
  EXPECT_EQ(*svc.Get("BANK_IBAN"), "DE89370400440532013000");
  EXPECT_EQ(PostalAddress(*saved).country, "GB");
  // DE00 has 4 of the 22 characters. The refused save must leave the earlier IBAN in place.
  company.bankIban = "DE00";
  expectFailure(svc.SaveCompany(company), "an IBAN from DE has 22 characters; this one has 4");
  EXPECT_EQ(svc.GetCompany()->bankIban, "DE89370400440532013000");

  // The values are positional: default format, contact name, phone, email, endpoint scheme,
  // endpoint id. The format and the scheme are trimmed, and the scheme is also put in capitals.
  ASSERT_TRUE(
      svc.SaveEinvoice({" peppol ", "Jo", "+44 1", "jo@acme.example", " em ", "jo@acme.example"}));
  auto einvoice = svc.GetEinvoice();
  ASSERT_TRUE(einvoice);
  EXPECT_EQ(json::Json(*einvoice),
            json::Json::parse(R"({"defaultFormat":"peppol","contactName":"Jo",
              "contactPhone":"+44 1","contactEmail":"jo@acme.example","endpointScheme":"EM",
              "endpointId":"jo@acme.example"})"));
  EXPECT_EQ(*svc.Get("EINVOICE_ENDPOINT_SCHEME"), "EM");
}

TEST_F(SettingsTest, ChangingOnePhoneNumberLogsJustThatKey) {
  CompanySettings c{.name = "Acme", .phone = "111"};
  ASSERT_TRUE(svc.SaveCompany(c));
  c.phone = "222";
  // The whole group is sent again, but the log compares it with what is stored and records only
  // the key that differs, with its old and new value.
  ASSERT_TRUE(svc.SaveCompany(c));
  auto entries = log();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].summary, "Settings updated: Business phone");
  EXPECT_EQ(entries[0].before, R"({"COMPANY_PHONE":"111"})");
  EXPECT_EQ(entries[0].after, R"({"COMPANY_PHONE":"222"})");
  EXPECT_EQ(entries[0].entityType, "settings");
  EXPECT_EQ(entries[0].action, "update");
  // One entry can cover several keys, so it names no single entity.
  EXPECT_FALSE(entries[0].entityId);
  // The first save lists just the two filled fields: a blank sent for a field that was never
  // written is no change.
  EXPECT_EQ(entries[1].summary, "Settings updated: Business name, Business phone");

  ASSERT_TRUE(svc.SaveCompany(c));
  EXPECT_EQ(log().size(), 2u) << "saving the same values logs nothing";
}

TEST_F(SettingsTest, ManyChangesAreSummarisedWithACount) {
  // Eight keys are sent and seven are logged, because BACKUP_LAST_RUN_AT stays out of the log. The
  // summary names four of them in alphabetical order and counts the other three.
  ASSERT_TRUE(svc.SetMany({{"COMPANY_NAME", "a"},
                           {"COMPANY_EMAIL", "b"},
                           {"COMPANY_PHONE", "c"},
                           {"COMPANY_ADDRESS", "d"},
                           {"COMPANY_WEBSITE", "e"},
                           {"COMPANY_TAX_ID", "f"},
                           {"BACKUP_LAST_RUN_AT", "never logged"},
                           {"CUSTOM_KEY", "labelled by its key"}}));
  auto entries = log();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].summary,
            "Settings updated: Business address, Business email, Business name, Business phone "
            "and 3 more");
  EXPECT_EQ(json::Json::parse(*entries[0].after).size(), 7u);
  // A key that had no row before still appears in the old values, as a blank.
  EXPECT_EQ(json::Json::parse(*entries[0].before)["CUSTOM_KEY"], "");

  // Writing the unlogged key alone succeeds and adds no entry at all.
  ASSERT_TRUE(svc.Set("BACKUP_LAST_RUN_AT", "2026-01-01T00:00:00Z"));
  EXPECT_EQ(log().size(), 1u);
}

TEST_F(SettingsTest, FailedWriteRollsBackTheBatchAndItsLogRow) {
  // The trigger refuses the tax ID inside the database, after the validators have passed the
  // batch. This reaches the rollback, which a validation error would not.
  ASSERT_TRUE(database->Read([](db::Conn& c) {
    return c.ExecScript(
        "CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key = 'COMPANY_TAX_ID' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  }));
  auto saved = svc.SetMany({{"COMPANY_NAME", "Acme"}, {"COMPANY_TAX_ID", "X"}});
  ASSERT_FALSE(saved);
  // The key being written is put in front of the database's own message, so a failed batch tells
  // which value stopped it.
  EXPECT_EQ(saved.error().message, "upsert \"COMPANY_TAX_ID\": refused");
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(log().empty());
}

TEST_F(SettingsTest, OverlongValuesAreRefusedNamingTheFieldAndNothingIsWritten) {
  // Repeats unit n times, so n counts characters and not bytes: 201 times é is 402 bytes in UTF-8.
  // With the 200 that are accepted further down, this pins the limit to characters.
  auto text = [](size_t n, const char* unit = "x") {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  // The part before text() has 24 characters, and 24 + 1977 = 2001, one over the limit. Cutting it
  // to 2000 gives the longest link that is accepted.
  const std::string link = "https://pay.example.com/" + text(1977);  // 2001 in all
  struct Case {
    const char* what;
    std::function<Status()> save;
    std::string message;
  };
  // Each save is kept as a callable and runs only in the loop, under its own trace. Two rows break
  // two rules at once to fix which message wins: the form of a link is checked before its length,
  // and the numbering rules before the text lengths. A key without a label is named by the key
  // itself.
  const Case cases[] = {
      {"name", [&] { return svc.SaveCompany({.name = text(201, "é")}); },
       "business name is longer than 200 characters"},
      {"email", [&] { return svc.SaveCompany({.email = text(201)}); },
       "business email is longer than 200 characters"},
      {"phone", [&] { return svc.SaveCompany({.phone = text(201)}); },
       "business phone is longer than 200 characters"},
      {"address", [&] { return svc.SaveCompany({.address = text(10001, "\n")}); },
       "business address is longer than 10000 characters"},
      {"website", [&] { return svc.SaveCompany({.website = text(2001)}); },
       "business website is longer than 2000 characters"},
      {"tax id", [&] { return svc.SaveCompany({.taxId = text(201)}); },
       "tax ID is longer than 200 characters"},
      {"logo", [&] { return svc.SaveCompany({.logoPath = "/" + text(2000)}); },
       "logo path is longer than 2000 characters"},
      {"payment details", [&] { return svc.SaveCompany({.paymentDetails = text(10001, "ß")}); },
       "payment details is longer than 10000 characters"},
      {"payment link", [&] { return svc.SaveCompany({.paymentLinkUrl = link}); },
       "Pay Now link is longer than 2000 characters"},
      {"a bad link before its length",
       [&] { return svc.SaveCompany({.paymentLinkUrl = "ftp://" + text(2001)}); },
       "payment link must be a full URL starting with https://"},
      {"prefix",
       [&] {
         // The five values are prefix, next number, padding, footer text and default payment days.
         return svc.SaveInvoiceNumberConfig({text(201), 1, 4, "", 14});
       },
       "invoice number prefix is longer than 200 characters"},
      {"footer",
       [&] {
         return svc.SaveInvoiceNumberConfig({"INV-", 1, 4, text(10001), 14});
       },
       "invoice footer is longer than 10000 characters"},
      {"numbering rules before lengths",
       [&] {
         // Prefix and padding are both wrong here; the padding is reported.
         return svc.SaveInvoiceNumberConfig({text(201), 1, 11, "", 14});
       },
       "padding must be between 1 and 10"},
      {"SMTP host", [&] { return svc.Set("EMAIL_SMTP_HOST", text(201)); },
       "SMTP host is longer than 200 characters"},
      {"from name", [&] { return svc.Set("EMAIL_FROM_NAME", text(201)); },
       "from name is longer than 200 characters"},
      {"backup folder", [&] { return svc.Set("BACKUP_FOLDER", text(2001)); },
       "backup folder is longer than 2000 characters"},
      {"a key outside the vocabulary", [&] { return svc.Set("SOMETHING_ELSE", text(10001)); },
       "SOMETHING_ELSE is longer than 10000 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectFailure(c.save(), c.message);
  }
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(log().empty());

  // Everything here sits exactly on its limit and passes. The link is sent with four extra spaces,
  // 2004 characters in all, so it must be trimmed before it is measured.
  ASSERT_TRUE(svc.SaveCompany({.name = text(200, "é"),
                               .address = text(10000, "\n"),
                               .website = text(2000),
                               .paymentLinkUrl = "  " + link.substr(0, 2000) + "  "}));
  ASSERT_TRUE(svc.SaveInvoiceNumberConfig({text(200), 1, 4, text(10000), 14}));
  EXPECT_EQ(svc.GetCompany()->name, text(200, "é"));
}

TEST_F(SettingsTest, PaymentLinkMustBeAWebUrlHoweverItIsWritten) {
  // The order matters: the accepted links come first and the blank one is the last of them, so
  // each refused link below can be checked against a stored blank. Capitals in the scheme and
  // spaces around the link are fine; a missing host, a space in the host or a scheme other than
  // http and https is not.
  const std::pair<const char*, bool> cases[] = {
      {"https://pay.example.com/acme", true},
      {"HTTPS://pay.example.com", true},
      {"  http://x.io  ", true},
      {"", true},
      {"ftp://pay.example.com", false},
      {"https://", false},
      {"pay.example.com", false},
      {"https:pay.example.com", false},
      {"https://bad host/", false},
      {"file:///home/ann/run.sh", false},
      {"javascript:alert(1)", false},
      {" file://host/share/pay.html ", false},
  };
  for (auto [link, ok] : cases) {
    SCOPED_TRACE(link);
    // The same link goes in through the typed save, the single key and the batch, since all three
    // must apply one rule.
    auto saved = svc.SaveCompany(CompanySettings{.name = "Acme", .paymentLinkUrl = link});
    auto set = svc.Set("COMPANY_PAYMENT_LINK_URL", link);
    auto many = svc.SetMany({{"COMPANY_NAME", "Other"}, {"COMPANY_PAYMENT_LINK_URL", link}});
    if (ok) {
      EXPECT_TRUE(saved);
      EXPECT_TRUE(set);
      EXPECT_TRUE(many);
    } else {
      for (const auto* result : {&saved, &set, &many})
        expectFailure(*result, "payment link must be a full URL starting with https://");
      // The last link accepted was the blank one.
      EXPECT_EQ(*svc.Get("COMPANY_PAYMENT_LINK_URL"), "") << "nothing of it was stored";
    }
  }
  // The spaces are gone from the stored link, not just ignored during the check.
  ASSERT_TRUE(svc.SaveCompany(CompanySettings{.paymentLinkUrl = "  http://x.io  "}));
  EXPECT_EQ(svc.GetCompany()->paymentLinkUrl, "http://x.io");
}

TEST_F(SettingsTest, RegionalAndBrandAreNormalised) {
  // The values are date format, currency and number format. The two blank formats read back as
  // their defaults, while a blank currency is refused a few lines down.
  ASSERT_TRUE(svc.SaveRegional({"", " eur ", ""}));
  auto r = svc.GetRegional();
  EXPECT_EQ(r->dateFormat, "YYYY-MM-DD");
  EXPECT_EQ(r->defaultCurrency, "EUR");
  EXPECT_EQ(r->numberFormat, "1,234.56");
  expectFailure(svc.SaveRegional({"", "   ", ""}), "default currency must be a 3-letter ISO code");

  // The colour is trimmed and put in lower case, and a blank logo size reads back as small.
  ASSERT_TRUE(svc.SaveBrand({" #AABBCC ", ""}));
  EXPECT_EQ(*svc.Get("BRAND_ACCENT_COLOR"), "#aabbcc");
  EXPECT_EQ(svc.GetBrand()->logoSize, "small");
  expectFailure(svc.SaveBrand({"AABBCC", "small"}), "accent colour must be a hex like #5b48cc");
  expectFailure(svc.SaveBrand({"#aabbcc", "tiny"}), "logo size must be small, medium or large");

  // A blank colour may be stored, and GetBrand still answers with the default. That differs from
  // Get, which returned the written blank for the invoice prefix in the first test.
  ASSERT_TRUE(svc.SetMany({{"BRAND_ACCENT_COLOR", ""}}));
  EXPECT_EQ(svc.GetBrand()->accentColor, "#5b48cc");
}

TEST_F(SettingsTest, NumberingConfigChecksInOrderAndRefusesAUsedNumber) {
  InvoiceNumberConfig cfg{"INV-", 12, 4, "Thanks", 30};
  // The first call has padding, next number and payment days all out of range. Each following call
  // mends one of them, so the message moves on to the next rule: padding, then number, then days.
  expectFailure(svc.SaveInvoiceNumberConfig({"INV-", 0, 11, "", 400}),
                "padding must be between 1 and 10");
  expectFailure(svc.SaveInvoiceNumberConfig({"INV-", 0, 4, "", 400}),
                "next number must be 1 or greater");
  expectFailure(svc.SaveInvoiceNumberConfig({"INV-", 1, 4, "", 400}),
                "default payment days must be between 0 and 365");

  // With prefix INV- and padding 4, the number 12 is written INV-0012, the very invoice inserted
  // here. The save is refused until next moves on to 13.
  ASSERT_TRUE(database->Read([](db::Conn& c) {
    return c.ExecScript(
        "INSERT INTO customers (id, name, created_at, updated_at) VALUES (1, 'A', 't', 't');"
        "INSERT INTO invoices (number, customer_id, issue_date, due_date, created_at, updated_at) "
        "VALUES ('INV-0012', 1, 'd', 'd', 't', 't');");
  }));
  expectFailure(svc.SaveInvoiceNumberConfig(cfg),
                "invoice INV-0012 already exists — choose a next number that hasn't been used");
  cfg.next = 13;
  ASSERT_TRUE(svc.SaveInvoiceNumberConfig(cfg));
  auto got = svc.GetInvoiceNumberConfig();
  EXPECT_EQ(got->next, 13);
  EXPECT_EQ(got->padding, 4);
  EXPECT_EQ(got->footerText, "Thanks");
  EXPECT_EQ(got->defaultPaymentDays, 30);
  // Padding is a minimum width: six digits with padding 3 are kept whole, not cut.
  EXPECT_EQ(FormatInvoiceNumber("A", 123456, 3), "A123456");
}

TEST_F(SettingsTest, CreditNoteNumberingIsItsOwnSeriesAndReadsBackAsSaved) {
  // With nothing saved yet, the credit note series has defaults of its own.
  auto fresh = svc.GetInvoiceNumberConfig();
  EXPECT_EQ(fresh->creditNotePrefix, "CN-");
  EXPECT_EQ(fresh->creditNoteNext, 1);
  EXPECT_EQ(fresh->creditNotePadding, 4);

  InvoiceNumberConfig cfg{"INV-", 1, 4, "", 14};
  // Both credit note values are wrong, and the padding is reported first, in the same order as for
  // invoices.
  cfg.creditNotePadding = 11;
  cfg.creditNoteNext = 0;
  expectFailure(svc.SaveInvoiceNumberConfig(cfg), "credit note padding must be between 1 and 10");
  cfg.creditNotePadding = 3;
  expectFailure(svc.SaveInvoiceNumberConfig(cfg), "next credit note number must be 1 or greater");
  EXPECT_EQ(rows(), 0);

  // An invoice numbered like the next credit note does not block it: the
  // series are separate; a credit note already carrying it does.
  cfg.creditNotePrefix = "INV-";
  // With padding 3 the next credit note would be INV-007, which the script below inserts as an
  // invoice. The save still goes through, because only credit notes are searched for it.
  cfg.creditNoteNext = 7;
  // The credit note refers to the customer and the invoice by id 1, so those two rows go in first.
  ASSERT_TRUE(database->Read([](db::Conn& c) {
    return c.ExecScript(
        "INSERT INTO customers (id, name, created_at, updated_at) VALUES (1, 'A', 't', 't');"
        "INSERT INTO invoices (id, number, customer_id, issue_date, due_date, created_at, "
        "updated_at) VALUES (1, 'INV-007', 1, 'd', 'd', 't', 't');"
        "INSERT INTO credit_notes (number, invoice_id, customer_id, issue_date, currency_code, "
        "created_at, updated_at) VALUES ('KR/008', 1, 1, 'd', 'EUR', 't', 't');");
  }));
  ASSERT_TRUE(svc.SaveInvoiceNumberConfig(cfg));
  cfg.creditNotePrefix = "KR/";
  // 8 padded to 3 digits after KR/ gives KR/008, which is taken; 9 gives KR/009, which is free.
  cfg.creditNoteNext = 8;
  expectFailure(svc.SaveInvoiceNumberConfig(cfg),
                "credit note KR/008 already exists — choose a next number that hasn't been used");
  cfg.creditNoteNext = 9;
  ASSERT_TRUE(svc.SaveInvoiceNumberConfig(cfg));

  // Both services were built from the database as it was before reopening, so they are made anew.
  // The values read next must then come from storage.
  Reopen();
  activity = activity::Service{database};
  svc = Service{database, &activity};
  EXPECT_EQ(*svc.Get("CREDIT_NOTE_NUMBER_PREFIX"), "KR/");
  EXPECT_EQ(*svc.Get("CREDIT_NOTE_NUMBER_NEXT"), "9");
  EXPECT_EQ(*svc.Get("CREDIT_NOTE_NUMBER_PADDING"), "3");
  // The settings are turned into JSON and decoded again, so the three credit note fields must
  // carry the same names both ways.
  json::Json sent = *svc.GetInvoiceNumberConfig();
  EXPECT_EQ(sent["creditNotePrefix"], "KR/");
  EXPECT_EQ(sent["creditNoteNext"], 9);
  EXPECT_EQ(sent["creditNotePadding"], 3);
  EXPECT_EQ(sent["next"], 1) << "the invoice series is untouched";
  auto decoded = json::Decode<InvoiceNumberConfig>(sent);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->creditNotePrefix, "KR/");
  EXPECT_EQ(decoded->creditNoteNext, 9);
  EXPECT_EQ(decoded->creditNotePadding, 3);
  // The padding is not named: the earlier successful save had already stored 3, and only the
  // prefix and the number changed since. The refused attempt with 8 left no entry.
  EXPECT_EQ(log()[0].summary,
            "Settings updated: Credit note number prefix, Next credit note number");
}

TEST_F(SettingsTest, UnreadableStoredNumbersFallBack) {
  // The rows are inserted by SQL because the service would refuse such values.
  ASSERT_TRUE(database->Read([](db::Conn& c) {
    return c.ExecScript(
        "INSERT INTO settings VALUES ('INVOICE_NUMBER_NEXT', 'abc', 't'),"
        "('INVOICE_NUMBER_PADDING', '0', 't'), ('INVOICE_DEFAULT_PAYMENT_TERMS_DAYS', '-2', 't');");
  }));
  // Each value falls back in its own way: the text abc gives 1, a padding of 0 lies outside 1 to
  // 10 and gives 4, and -2 days becomes 0.
  auto got = svc.GetInvoiceNumberConfig();
  EXPECT_EQ(got->next, 1);
  EXPECT_EQ(got->padding, 4);
  EXPECT_EQ(got->defaultPaymentDays, 0);
}

TEST_F(SettingsTest, PaymentCodeIsOnInABookWithoutTheKeyAndReadsBackAsSaved) {
  // Without a row the code counts as on, and reading it must not create the row, as the count
  // shows.
  EXPECT_TRUE(svc.GetInvoiceNumberConfig()->paymentCode) << "an old book prints the code";
  EXPECT_EQ(rows(), 0);

  InvoiceNumberConfig cfg{"INV-", 1, 4, "", 14};
  // Each value is the opposite of the one before, so each save really changes the key. By the last
  // one nothing else differs, and the newest log entry names this setting alone.
  const std::pair<bool, const char*> saves[] = {{false, "false"}, {true, "true"}, {false, "false"}};
  for (auto [on, stored] : saves) {
    SCOPED_TRACE(stored);
    cfg.paymentCode = on;
    ASSERT_TRUE(svc.SaveInvoiceNumberConfig(cfg));
    Reopen();
    activity = activity::Service{database};
    svc = Service{database, &activity};
    EXPECT_EQ(*svc.Get("INVOICE_EPC_QR"), stored);
    EXPECT_EQ(svc.GetInvoiceNumberConfig()->paymentCode, on);
    json::Json sent = *svc.GetInvoiceNumberConfig();
    EXPECT_EQ(sent["paymentCode"], on);
  }
  EXPECT_EQ(log()[0].summary, "Settings updated: Payment QR code");

  auto decoded = json::Decode<InvoiceNumberConfig>(
      json::Json::parse(R"({"prefix":"INV-","next":1,"padding":4,"paymentCode":true})"));
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->paymentCode);
}

TEST_F(SettingsTest, TheLockOnSentInvoicesIsOffInABookWithoutTheKeyAndReadsBackAsSaved) {
  // The default is the reverse of the payment code's: without a row the lock is off.
  EXPECT_FALSE(svc.GetInvoiceNumberConfig()->lockOnceSent) << "an old book stays editable";

  InvoiceNumberConfig cfg{"INV-", 1, 4, "", 14};
  // Starts with true, the opposite of the default, and flips each time, so the last save changes
  // only this key and its log entry names nothing else.
  const std::pair<bool, const char*> saves[] = {{true, "true"}, {false, "false"}, {true, "true"}};
  for (auto [on, stored] : saves) {
    SCOPED_TRACE(stored);
    cfg.lockOnceSent = on;
    ASSERT_TRUE(svc.SaveInvoiceNumberConfig(cfg));
    Reopen();
    activity = activity::Service{database};
    svc = Service{database, &activity};
    EXPECT_EQ(*svc.Get("INVOICES_LOCK_ONCE_SENT"), stored);
    EXPECT_EQ(svc.GetInvoiceNumberConfig()->lockOnceSent, on);
    json::Json sent = *svc.GetInvoiceNumberConfig();
    EXPECT_EQ(sent["lockOnceSent"], on);
  }
  EXPECT_EQ(log()[0].summary, "Settings updated: Lock invoices once sent");
}

TEST_F(SettingsTest, UpdateCheckIsOffOnlyWhenExactlyFalse) {
  // No row means the check is on; turning it off takes a stored "false".
  EXPECT_TRUE(svc.GetUpdateSettings()->checkEnabled);
  ASSERT_TRUE(svc.SaveUpdateSettings({false}));
  EXPECT_EQ(*svc.Get("UPDATE_CHECK_ENABLED"), "false");
  EXPECT_FALSE(svc.GetUpdateSettings()->checkEnabled);
}

TEST_F(SettingsTest, ReadinessBlocksWithoutABusinessName) {
  // A missing business name blocks sending, while missing payment details and a missing address
  // are only advice. RequireSendable turns the blocking point into an error that tells the user
  // where to go.
  auto r = svc.InvoiceReadiness();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->canSend);
  ASSERT_EQ(r->blocking.size(), 1u);
  EXPECT_EQ(r->blocking[0].field, "companyName");
  ASSERT_EQ(r->advisory.size(), 2u);
  EXPECT_EQ(r->advisory[0].field, "paymentDetails");
  EXPECT_EQ(r->advisory[1].field, "companyAddress");
  auto refused = RequireSendable(svc);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "add your business name first — Settings → Business");

  // A payment link is enough to settle the payment advice; no payment details are given.
  ASSERT_TRUE(
      svc.SaveCompany({.name = "Acme", .address = "1 Road", .paymentLinkUrl = "https://p.io"}));
  r = svc.InvoiceReadiness();
  EXPECT_TRUE(r->canSend);
  EXPECT_TRUE(RequireSendable(svc));
  json::Json sent = *r;
  // Empty lists are sent as null and not as [], so whoever reads this JSON has to accept null for
  // both.
  EXPECT_EQ(sent, json::Json::parse(R"({"canSend":true,"blocking":null,"advisory":null})"));

  // A structured address is a business address too: it is what prints.
  ASSERT_TRUE(svc.SaveCompany({.name = "Acme",
                               .paymentLinkUrl = "https://p.io",
                               .addressCity = "Hamburg",
                               .addressCountry = "DE"}));
  EXPECT_TRUE(svc.InvoiceReadiness()->advisory.empty());
}

TEST_F(SettingsTest, OnboardingIsRequiredUntilMarkedComplete) {
  // Setup is required as long as completion has not been recorded. Marking it goes through the
  // settings, so it is logged under the label Setup.
  EXPECT_TRUE(*svc.OnboardingRequired());
  ASSERT_TRUE(svc.MarkOnboardingComplete());
  EXPECT_FALSE(*svc.OnboardingRequired());
  EXPECT_EQ(log()[0].summary, "Settings updated: Setup");
  Reopen();
  // Built without an activity service, which is enough for reading. The answer after the reopen
  // shows that completion was stored.
  Service fresh{database, nullptr};
  EXPECT_FALSE(*fresh.OnboardingRequired());
}

TEST_F(SettingsTest, CodecsUseZeroValuesForMissingKeysAndNameWrongTypes) {
  // The unknown key extra is ignored, and the missing next becomes 0 and not 1: the service's
  // defaults play no part in decoding. Saving such a config as it is would be refused, since next
  // must be 1 or greater.
  auto cfg = json::Decode<InvoiceNumberConfig>(json::Json::parse(R"({"prefix":"A-","extra":1})"));
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->prefix, "A-");
  EXPECT_EQ(cfg->next, 0);
  // A number in quotes is not converted; the error names the field and the type it expected.
  auto bad = json::Decode<InvoiceNumberConfig>(json::Json::parse(R"({"next":"12"})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "field next: expected a whole number");
  // Blank fields are written out too, so the object has its full 19 keys although only two are
  // filled. A field added to or taken from the JSON changes this count.
  json::Json out = CompanySettings{.name = "Acme", .taxId = "T1"};
  EXPECT_EQ(out["taxId"], "T1");
  EXPECT_EQ(out["vatId"], "");
  EXPECT_EQ(out.size(), 19u);
}

}  // namespace
}  // namespace ledgora::settings
