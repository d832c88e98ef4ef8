-- Deleting an invoice must no longer delete the marker of the period it
-- filled, or the scheduler would generate that period again.
CREATE TABLE recurring_runs_new (
    id INTEGER PRIMARY KEY,
    template_id INTEGER NOT NULL REFERENCES recurring_templates (id) ON DELETE CASCADE,
    period_key TEXT NOT NULL,
    invoice_id INTEGER REFERENCES invoices (id) ON DELETE SET NULL,
    generated_at TEXT NOT NULL,
    UNIQUE (template_id, period_key)
);

INSERT INTO recurring_runs_new (id, template_id, period_key, invoice_id, generated_at)
    SELECT id, template_id, period_key, invoice_id, generated_at FROM recurring_runs;

DROP TABLE recurring_runs;

ALTER TABLE recurring_runs_new RENAME TO recurring_runs;

CREATE INDEX IF NOT EXISTS idx_recurring_runs_invoice ON recurring_runs (invoice_id);
