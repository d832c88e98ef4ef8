/*
 * Compares the database's tables, indexes and invoice columns with fixed lists, then checks
 * through plain SQL that its foreign keys, unique index and checks behave. No table is created
 * here, so the schema has to be in place once the base fixture has set up its database. Three
 * helpers carry the SQL: one runs a script and returns its status, one reads a single integer and
 * one reads a column of text. The cascade tests insert a linked set of rows, delete one parent and
 * count what is left.
 */
#include <gtest/gtest.h>

#include "support/db_fixture.h"

namespace ledgora::db {
namespace {

class SchemaTest : public testing::DbTest {
 protected:
  // Returns the status without asserting on it, so a test can expect a statement to fail and then
  // read its message. Writes take this path through Read as well.
  Status exec(const std::string& sql) {
    return database->Read([&](Conn& c) { return c.ExecScript(sql); });
  }
  // Steps once and reads column 0, so the query must yield a row. COUNT(*) without GROUP BY does
  // so even for an empty table, giving 0.
  int64_t count(const std::string& sql) {
    return database->Read([&](Conn& c) {
      auto st = c.Prepare(sql);
      EXPECT_TRUE(st) << sql;
      EXPECT_TRUE(*st->Step());
      return st->Int(0);
    });
  }
  // Puts a newline after every row, the last one too, so an expected text ends in "\n" and no rows
  // give "". Only column 0 is read, so a query with several values has to join them itself.
  std::string rows(const std::string& sql) {
    return database->Read([&](Conn& c) {
      auto st = c.Prepare(sql);
      EXPECT_TRUE(st) << sql;
      std::string out;
      while (*st->Step()) out += st->Text(0) + "\n";
      return out;
    });
  }
  // Parents go in before the rows that refer to them, and their ids are fixed at 1 so that tests
  // can delete by id. A failed ASSERT leaves just this helper; the calling test carries on.
  void seedInvoiceWithRun() {
    ASSERT_TRUE(exec(R"(
      INSERT INTO customers (id, name, created_at, updated_at) VALUES (1, 'Acme', 't', 't');
      INSERT INTO invoices (id, number, customer_id, issue_date, due_date, created_at, updated_at)
        VALUES (1, 'INV-0001', 1, '2026-01-01', '2026-01-15', 't', 't');
      INSERT INTO invoice_lines (invoice_id, position, description) VALUES (1, 0, 'Work');
      INSERT INTO invoice_payments (invoice_id, payment_date, amount, created_at)
        VALUES (1, '2026-01-02', '5', 't');
      INSERT INTO recurring_templates (id, name, customer_id, start_date, next_run_date,
        created_at, updated_at) VALUES (1, 'Monthly', 1, '2026-01-01', '2026-02-01', 't', 't');
      INSERT INTO recurring_template_lines (template_id, position, description)
        VALUES (1, 0, 'Retainer');
      INSERT INTO recurring_runs (template_id, period_key, invoice_id, generated_at)
        VALUES (1, '2026-01', 1, 't');
    )"));
  }
};

TEST_F(SchemaTest, TablesColumnsAndIndexesAreTheExpectedOnes) {
  // The search indexes' own storage tables are the engine's business.
  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT GLOB "
                 "'*_search_*' ORDER BY name"),
            "activity_log\ncredit_note_lines\ncredit_note_refunds\ncredit_note_vat_exemptions\n"
            "credit_notes\ncustomer_search\ncustomers\ninvoice_lines\ninvoice_payments\n"
            "invoice_search\ninvoice_vat_exemptions\ninvoices\nrecurring_runs\n"
            "recurring_template_lines\nrecurring_template_vat_exemptions\nrecurring_templates\n"
            "schema_version\nsearch_pending\nsettings\n");
  // SQLite stores no SQL text for the indexes it builds itself for PRIMARY KEY and UNIQUE
  // constraints, so this filter keeps the ones made by CREATE INDEX.
  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                 "ORDER BY name"),
            "idx_activity_entity\nidx_activity_timestamp\nidx_credit_note_lines_note\n"
            "idx_credit_note_refunds_note\nidx_credit_notes_customer\nidx_credit_notes_invoice\n"
            "idx_credit_notes_issue_date\nidx_customers_archived\n"
            "idx_customers_archived_name_nocase\nidx_customers_name\nidx_customers_name_nocase\n"
            "idx_invoice_lines_invoice\nidx_invoice_payments_invoice\n"
            "idx_invoices_customer\nidx_invoices_customer_issue_date\nidx_invoices_due_date\n"
            "idx_invoices_issue_date\nidx_invoices_list_order\nidx_invoices_status\n"
            "idx_invoices_status_issue_date\n"
            "idx_recurring_runs_invoice\n"
            "idx_recurring_template_lines_template\nidx_recurring_templates_customer\n"
            "idx_recurring_templates_next_run\nuq_customers_code_nonempty\n");
  // A column without a default has NULL there, and joining NULL with || would turn the whole row
  // into NULL, hence the '-'. Defaults appear as SQL text, quotes included: 'USD'. Columns come in
  // table order, so a new one belongs at its own place in this text.
  EXPECT_EQ(rows("SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                 "coalesce(dflt_value, '-') FROM pragma_table_info('invoices')"),
            "id INTEGER 0 -\nnumber TEXT 1 -\ncustomer_id INTEGER 1 -\nissue_date TEXT 1 -\n"
            "due_date TEXT 1 -\ncurrency_code TEXT 1 'USD'\nstatus TEXT 1 'draft'\n"
            "subtotal TEXT 1 '0'\ntax_total TEXT 1 '0'\ntotal TEXT 1 '0'\n"
            "amount_paid TEXT 1 '0'\nbalance TEXT 1 '0'\nnotes TEXT 0 -\n"
            "footer_override TEXT 0 -\ncreated_at TEXT 1 -\nupdated_at TEXT 1 -\n"
            "buyer_reference TEXT 0 -\norder_reference TEXT 0 -\ndelivery_date TEXT 0 -\n"
            "period_start TEXT 0 -\nperiod_end TEXT 0 -\ntax_currency_code TEXT 0 -\n"
            "tax_exchange_rate TEXT 0 -\namount_credited TEXT 1 '0'\namount_refunded TEXT 1 '0'\n");
}

TEST_F(SchemaTest, DeletingAnInvoiceCascadesButKeepsItsRunMarker) {
  seedInvoiceWithRun();
  ASSERT_TRUE(exec("DELETE FROM invoices WHERE id = 1"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_lines"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_payments"), 0);
  // Finding one row with a NULL invoice shows two things: the run of period 2026-01 survived, and
  // its link to the deleted invoice was cleared.
  EXPECT_EQ(count("SELECT COUNT(*) FROM recurring_runs WHERE invoice_id IS NULL"), 1);
}

TEST_F(SchemaTest, DeletingATemplateRemovesItsLinesAndRuns) {
  seedInvoiceWithRun();
  ASSERT_TRUE(exec("DELETE FROM recurring_templates WHERE id = 1"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM recurring_template_lines"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM recurring_runs"), 0);
  // The generated invoice doesn't depend on its template and stays.
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 1);
}

TEST_F(SchemaTest, CustomerWithInvoicesCannotBeDeleted) {
  seedInvoiceWithRun();
  auto deleted = exec("DELETE FROM customers WHERE id = 1");
  ASSERT_FALSE(deleted);
  // SQLite leaves foreign keys unenforced unless they are switched on for the connection, so this
  // message also shows that they are on here.
  EXPECT_NE(deleted.error().message.find("FOREIGN KEY constraint failed"), std::string::npos);
}

TEST_F(SchemaTest, OnlyNonEmptyCustomerCodesMustBeUnique) {
  const char* insert = "INSERT INTO customers (name, code, created_at, updated_at) VALUES ";
  // Two NULL codes would pass a plain unique index, because SQLite treats NULLs as distinct. Two
  // empty codes would not, so the index has to leave '' out.
  EXPECT_TRUE(exec(std::string(insert) +
                   "('A', NULL, 't', 't'), ('B', NULL, 't', 't'), "
                   "('C', '', 't', 't'), ('D', '', 't', 't'), ('E', 'X1', 't', 't')"));
  auto dup = exec(std::string(insert) + "('F', 'X1', 't', 't')");
  ASSERT_FALSE(dup);
  EXPECT_NE(dup.error().message.find("UNIQUE constraint failed"), std::string::npos);
}

TEST_F(SchemaTest, ChecksRejectBadRows) {
  const char* bad[] = {
      "INSERT INTO customers (name, created_at, updated_at) VALUES ('', 't', 't')",
      "INSERT INTO customers (name, default_currency_code, created_at, updated_at) VALUES ('A', "
      "'US', 't', 't')",
      "INSERT INTO customers (name, payment_terms_days, created_at, updated_at) VALUES ('A', -1, "
      "'t', 't')",
      "INSERT INTO customers (name, is_archived, created_at, updated_at) VALUES ('A', 2, 't', 't')",
      "INSERT INTO schema_version (id, version, applied_at) VALUES (2, 1, 't')",
      "INSERT INTO invoices (number, customer_id, issue_date, due_date, status, created_at, "
      "updated_at) "
      "VALUES ('N', 1, 'd', 'd', 'lost', 't', 't')",
      "INSERT INTO recurring_templates (name, customer_id, cadence, start_date, next_run_date, "
      "created_at, updated_at) VALUES ('R', 1, 'daily', 'd', 'd', 't', 't')",
  };
  // The invoice and template rows refer to customer 1. Without it they could fail on the foreign
  // key, whose message also contains "constraint failed", and hide a missing check.
  ASSERT_TRUE(exec(
      "INSERT INTO customers (id, name, created_at, updated_at) VALUES (1, 'Acme', 't', 't')"));
  for (const char* sql : bad) {
    auto r = exec(sql);
    EXPECT_FALSE(r) << sql;
    // EXPECT_FALSE doesn't stop the loop, so an accepted row gets this far and has no error to
    // read.
    if (!r) {
      EXPECT_NE(r.error().message.find("constraint failed"), std::string::npos)
          << r.error().message;
    }
  }
}

}  // namespace
}  // namespace ledgora::db
