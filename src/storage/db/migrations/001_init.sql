CREATE TABLE schema_version (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    version INTEGER NOT NULL,
    applied_at TEXT NOT NULL
);

CREATE TABLE settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE customers (
    id INTEGER PRIMARY KEY,
    code TEXT,
    name TEXT NOT NULL CHECK (length(name) > 0),
    email TEXT,
    phone TEXT,
    billing_address TEXT,
    default_currency_code TEXT NOT NULL DEFAULT 'USD' CHECK (length(default_currency_code) = 3),
    payment_terms_days INTEGER NOT NULL DEFAULT 0 CHECK (payment_terms_days >= 0),
    notes TEXT,
    is_archived INTEGER NOT NULL DEFAULT 0 CHECK (is_archived IN (0, 1)),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE INDEX idx_customers_name ON customers (name);
CREATE INDEX idx_customers_archived ON customers (is_archived);
CREATE UNIQUE INDEX uq_customers_code_nonempty ON customers (code)
    WHERE code IS NOT NULL AND length(code) > 0;

CREATE TABLE activity_log (
    id INTEGER PRIMARY KEY,
    timestamp TEXT NOT NULL,
    entity_type TEXT NOT NULL,
    entity_id INTEGER,
    action TEXT NOT NULL,
    summary TEXT NOT NULL,
    before_json TEXT,
    after_json TEXT
);

CREATE INDEX idx_activity_timestamp ON activity_log (timestamp DESC);
CREATE INDEX idx_activity_entity ON activity_log (entity_type, entity_id);
