CREATE TABLE recurring_templates (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL CHECK (length(name) > 0),
    customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE RESTRICT,
    cadence TEXT NOT NULL DEFAULT 'monthly'
        CHECK (cadence IN ('weekly', 'monthly', 'quarterly', 'yearly')),
    day_of_month INTEGER,
    day_of_week INTEGER,
    start_date TEXT NOT NULL,
    end_date TEXT,
    next_run_date TEXT NOT NULL,
    last_run_date TEXT,
    currency_code TEXT NOT NULL DEFAULT 'USD' CHECK (length(currency_code) = 3),
    payment_terms_days INTEGER NOT NULL DEFAULT 14 CHECK (payment_terms_days >= 0),
    auto_send INTEGER NOT NULL DEFAULT 0 CHECK (auto_send IN (0, 1)),
    notes TEXT,
    footer_override TEXT,
    is_paused INTEGER NOT NULL DEFAULT 0 CHECK (is_paused IN (0, 1)),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE INDEX idx_recurring_templates_customer ON recurring_templates (customer_id);
CREATE INDEX idx_recurring_templates_next_run ON recurring_templates (next_run_date)
    WHERE is_paused = 0;

CREATE TABLE recurring_template_lines (
    id INTEGER PRIMARY KEY,
    template_id INTEGER NOT NULL REFERENCES recurring_templates (id) ON DELETE CASCADE,
    position INTEGER NOT NULL CHECK (position >= 0),
    description TEXT NOT NULL CHECK (length(description) > 0),
    quantity TEXT NOT NULL DEFAULT '1',
    unit_price TEXT NOT NULL DEFAULT '0',
    discount_percent TEXT NOT NULL DEFAULT '0',
    tax_label TEXT,
    tax_rate_percent TEXT NOT NULL DEFAULT '0'
);

CREATE INDEX idx_recurring_template_lines_template
    ON recurring_template_lines (template_id, position);

CREATE TABLE recurring_runs (
    id INTEGER PRIMARY KEY,
    template_id INTEGER NOT NULL REFERENCES recurring_templates (id) ON DELETE CASCADE,
    period_key TEXT NOT NULL,
    invoice_id INTEGER NOT NULL REFERENCES invoices (id) ON DELETE CASCADE,
    generated_at TEXT NOT NULL,
    UNIQUE (template_id, period_key)
);

CREATE INDEX idx_recurring_runs_invoice ON recurring_runs (invoice_id);
