CREATE TABLE invoices (
    id INTEGER PRIMARY KEY,
    number TEXT NOT NULL UNIQUE CHECK (length(number) > 0),
    customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE RESTRICT,
    issue_date TEXT NOT NULL,
    due_date TEXT NOT NULL,
    currency_code TEXT NOT NULL DEFAULT 'USD' CHECK (length(currency_code) = 3),
    status TEXT NOT NULL DEFAULT 'draft'
        CHECK (status IN ('draft', 'sent', 'paid', 'overdue', 'void')),
    subtotal TEXT NOT NULL DEFAULT '0',
    tax_total TEXT NOT NULL DEFAULT '0',
    total TEXT NOT NULL DEFAULT '0',
    amount_paid TEXT NOT NULL DEFAULT '0',
    balance TEXT NOT NULL DEFAULT '0',
    notes TEXT,
    footer_override TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE INDEX idx_invoices_customer ON invoices (customer_id);
CREATE INDEX idx_invoices_status ON invoices (status);
CREATE INDEX idx_invoices_issue_date ON invoices (issue_date DESC, id DESC);
CREATE INDEX idx_invoices_due_date ON invoices (due_date);

CREATE TABLE invoice_lines (
    id INTEGER PRIMARY KEY,
    invoice_id INTEGER NOT NULL REFERENCES invoices (id) ON DELETE CASCADE,
    position INTEGER NOT NULL CHECK (position >= 0),
    description TEXT NOT NULL CHECK (length(description) > 0),
    quantity TEXT NOT NULL DEFAULT '1',
    unit_price TEXT NOT NULL DEFAULT '0',
    discount_percent TEXT NOT NULL DEFAULT '0',
    tax_label TEXT,
    tax_rate_percent TEXT NOT NULL DEFAULT '0',
    line_subtotal TEXT NOT NULL DEFAULT '0',
    line_tax TEXT NOT NULL DEFAULT '0',
    line_total TEXT NOT NULL DEFAULT '0'
);

CREATE INDEX idx_invoice_lines_invoice ON invoice_lines (invoice_id, position);

CREATE TABLE invoice_payments (
    id INTEGER PRIMARY KEY,
    invoice_id INTEGER NOT NULL REFERENCES invoices (id) ON DELETE CASCADE,
    payment_date TEXT NOT NULL,
    amount TEXT NOT NULL,
    method TEXT,
    reference TEXT,
    notes TEXT,
    created_at TEXT NOT NULL
);

CREATE INDEX idx_invoice_payments_invoice
    ON invoice_payments (invoice_id, payment_date DESC, id DESC);
