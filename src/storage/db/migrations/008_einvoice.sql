-- What an e-invoice needs beyond the printed invoice. Every column is new and
-- empty or defaulted, so books of earlier versions read exactly as before;
-- the old free-text billing address is kept and never split into fields.

ALTER TABLE customers ADD COLUMN address_street TEXT;
ALTER TABLE customers ADD COLUMN address_line2 TEXT;
ALTER TABLE customers ADD COLUMN address_postcode TEXT;
ALTER TABLE customers ADD COLUMN address_city TEXT;
ALTER TABLE customers ADD COLUMN address_subdivision TEXT;
ALTER TABLE customers ADD COLUMN address_country TEXT;
ALTER TABLE customers ADD COLUMN vat_id TEXT;
ALTER TABLE customers ADD COLUMN buyer_reference TEXT;
-- The electronic address: "EM" with an e-mail address, or a Peppol
-- participant id with its scheme (such as 0088 or 9930).
ALTER TABLE customers ADD COLUMN endpoint_scheme TEXT;
ALTER TABLE customers ADD COLUMN endpoint_id TEXT;
ALTER TABLE customers ADD COLUMN einvoice_format TEXT NOT NULL DEFAULT ''
    CHECK (einvoice_format IN ('', 'facturx', 'xrechnung-cii', 'xrechnung-ubl', 'peppol'));

ALTER TABLE invoices ADD COLUMN buyer_reference TEXT;
ALTER TABLE invoices ADD COLUMN order_reference TEXT;
-- A delivery date, or a service period (both ends), or neither.
ALTER TABLE invoices ADD COLUMN delivery_date TEXT;
ALTER TABLE invoices ADD COLUMN period_start TEXT;
ALTER TABLE invoices ADD COLUMN period_end TEXT;
-- When the invoice is not in the currency VAT is reported in: that currency
-- and how many of its units one unit of the invoice's currency is worth.
ALTER TABLE invoices ADD COLUMN tax_currency_code TEXT CHECK (tax_currency_code IS NULL OR length(tax_currency_code) = 3);
ALTER TABLE invoices ADD COLUMN tax_exchange_rate TEXT;

-- NULL category: taken from the rate (above 0 standard, else unset).
ALTER TABLE invoice_lines ADD COLUMN unit_code TEXT NOT NULL DEFAULT 'C62';
ALTER TABLE invoice_lines ADD COLUMN vat_category TEXT;
ALTER TABLE recurring_template_lines ADD COLUMN unit_code TEXT NOT NULL DEFAULT 'C62';
ALTER TABLE recurring_template_lines ADD COLUMN vat_category TEXT;

-- Why no VAT is charged, once per category of an invoice or template.
CREATE TABLE invoice_vat_exemptions (
    invoice_id INTEGER NOT NULL REFERENCES invoices (id) ON DELETE CASCADE,
    category TEXT NOT NULL,
    reason_code TEXT,
    reason_text TEXT,
    PRIMARY KEY (invoice_id, category)
);

CREATE TABLE recurring_template_vat_exemptions (
    template_id INTEGER NOT NULL REFERENCES recurring_templates (id) ON DELETE CASCADE,
    category TEXT NOT NULL,
    reason_code TEXT,
    reason_text TEXT,
    PRIMARY KEY (template_id, category)
);
