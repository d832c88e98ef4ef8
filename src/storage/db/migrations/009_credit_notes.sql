-- Credit notes: the second document that corrects or cancels an invoice once
-- it has gone out, with its own number series. A draft can be edited and
-- deleted; an issued one is final and lowers its invoice's balance.

CREATE TABLE credit_notes (
    id INTEGER PRIMARY KEY,
    number TEXT NOT NULL UNIQUE CHECK (length(number) > 0),
    invoice_id INTEGER NOT NULL REFERENCES invoices (id) ON DELETE RESTRICT,
    customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE RESTRICT,
    issue_date TEXT NOT NULL,
    currency_code TEXT NOT NULL CHECK (length(currency_code) = 3),
    status TEXT NOT NULL DEFAULT 'draft' CHECK (status IN ('draft', 'issued')),
    -- Positive figures: the document says it is a credit.
    subtotal TEXT NOT NULL DEFAULT '0',
    tax_total TEXT NOT NULL DEFAULT '0',
    total TEXT NOT NULL DEFAULT '0',
    -- What has been paid back to the customer out of this credit.
    amount_refunded TEXT NOT NULL DEFAULT '0',
    reason TEXT,
    notes TEXT,
    footer_override TEXT,
    issued_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE INDEX idx_credit_notes_invoice ON credit_notes (invoice_id);
CREATE INDEX idx_credit_notes_customer ON credit_notes (customer_id);
CREATE INDEX idx_credit_notes_issue_date ON credit_notes (issue_date DESC, id DESC);

-- Lines as invoice lines are, with the invoice line each one credits when
-- it was copied from one.
CREATE TABLE credit_note_lines (
    id INTEGER PRIMARY KEY,
    credit_note_id INTEGER NOT NULL REFERENCES credit_notes (id) ON DELETE CASCADE,
    invoice_line_id INTEGER REFERENCES invoice_lines (id) ON DELETE SET NULL,
    position INTEGER NOT NULL CHECK (position >= 0),
    description TEXT NOT NULL CHECK (length(description) > 0),
    quantity TEXT NOT NULL DEFAULT '1',
    unit_price TEXT NOT NULL DEFAULT '0',
    discount_percent TEXT NOT NULL DEFAULT '0',
    tax_label TEXT,
    tax_rate_percent TEXT NOT NULL DEFAULT '0',
    line_subtotal TEXT NOT NULL DEFAULT '0',
    line_tax TEXT NOT NULL DEFAULT '0',
    line_total TEXT NOT NULL DEFAULT '0',
    unit_code TEXT NOT NULL DEFAULT 'C62',
    vat_category TEXT
);

CREATE INDEX idx_credit_note_lines_note ON credit_note_lines (credit_note_id, position);

CREATE TABLE credit_note_vat_exemptions (
    credit_note_id INTEGER NOT NULL REFERENCES credit_notes (id) ON DELETE CASCADE,
    category TEXT NOT NULL,
    reason_code TEXT,
    reason_text TEXT,
    PRIMARY KEY (credit_note_id, category)
);

-- Money paid back to the customer when a credit left the invoice overpaid.
CREATE TABLE credit_note_refunds (
    id INTEGER PRIMARY KEY,
    credit_note_id INTEGER NOT NULL REFERENCES credit_notes (id) ON DELETE RESTRICT,
    refund_date TEXT NOT NULL,
    amount TEXT NOT NULL,
    method TEXT,
    reference TEXT,
    notes TEXT,
    created_at TEXT NOT NULL
);

CREATE INDEX idx_credit_note_refunds_note ON credit_note_refunds (credit_note_id, refund_date DESC, id DESC);

-- An invoice's balance is its total less payments and issued credits, plus
-- what was refunded of a surplus: below zero, money owed to the customer.
ALTER TABLE invoices ADD COLUMN amount_credited TEXT NOT NULL DEFAULT '0';
ALTER TABLE invoices ADD COLUMN amount_refunded TEXT NOT NULL DEFAULT '0';
