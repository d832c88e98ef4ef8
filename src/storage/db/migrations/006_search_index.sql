-- Substring search through trigram indexes. The indexed text is folded by
-- the program's own Unicode case folding (which SQL cannot do), so the
-- trigram tokenizer compares it exactly as stored.
CREATE VIRTUAL TABLE invoice_search USING fts5(number, tokenize = 'trigram case_sensitive 1');
CREATE VIRTUAL TABLE customer_search USING fts5(name, code, email,
                                                tokenize = 'trigram case_sensitive 1');

-- Rows whose searched text changed since the program last folded it into
-- the indexes. Triggers fill it from any writer, the program's own or a
-- tool's, and the program empties it before each of its commits; until
-- then a search treats these rows as candidates, so it never misses one.
CREATE TABLE search_pending (
  entity TEXT NOT NULL CHECK (entity IN ('invoice', 'customer')),
  id INTEGER NOT NULL,
  UNIQUE (entity, id)
);

-- Plain inserts guarded by NOT EXISTS rather than INSERT OR IGNORE: a
-- conflict clause on the statement that fires a trigger overrides the one
-- inside it.
CREATE TRIGGER search_invoice_inserted AFTER INSERT ON invoices BEGIN
  INSERT INTO search_pending (entity, id) SELECT 'invoice', new.id
  WHERE NOT EXISTS (SELECT 1 FROM search_pending WHERE entity = 'invoice' AND id = new.id);
END;
CREATE TRIGGER search_invoice_renumbered AFTER UPDATE OF id, number ON invoices BEGIN
  INSERT INTO search_pending (entity, id) SELECT 'invoice', old.id
  WHERE NOT EXISTS (SELECT 1 FROM search_pending WHERE entity = 'invoice' AND id = old.id);
  INSERT INTO search_pending (entity, id) SELECT 'invoice', new.id
  WHERE NOT EXISTS (SELECT 1 FROM search_pending WHERE entity = 'invoice' AND id = new.id);
END;
CREATE TRIGGER search_invoice_deleted AFTER DELETE ON invoices BEGIN
  INSERT INTO search_pending (entity, id) SELECT 'invoice', old.id
  WHERE NOT EXISTS (SELECT 1 FROM search_pending WHERE entity = 'invoice' AND id = old.id);
END;
CREATE TRIGGER search_customer_inserted AFTER INSERT ON customers BEGIN
  INSERT INTO search_pending (entity, id) SELECT 'customer', new.id
  WHERE NOT EXISTS (SELECT 1 FROM search_pending WHERE entity = 'customer' AND id = new.id);
END;
CREATE TRIGGER search_customer_renamed AFTER UPDATE OF id, name, code, email ON customers BEGIN
  INSERT INTO search_pending (entity, id) SELECT 'customer', old.id
  WHERE NOT EXISTS (SELECT 1 FROM search_pending WHERE entity = 'customer' AND id = old.id);
  INSERT INTO search_pending (entity, id) SELECT 'customer', new.id
  WHERE NOT EXISTS (SELECT 1 FROM search_pending WHERE entity = 'customer' AND id = new.id);
END;
CREATE TRIGGER search_customer_deleted AFTER DELETE ON customers BEGIN
  INSERT INTO search_pending (entity, id) SELECT 'customer', old.id
  WHERE NOT EXISTS (SELECT 1 FROM search_pending WHERE entity = 'customer' AND id = old.id);
END;

-- Every existing row is folded in when the program opens the database.
INSERT INTO search_pending (entity, id) SELECT 'invoice', id FROM invoices;
INSERT INTO search_pending (entity, id) SELECT 'customer', id FROM customers;

-- Paged lists read their order straight from an index under each filter.
-- The invoice ones carry the customer too, so a page deep in the list
-- joins its customers without reading the rows it skips.
CREATE INDEX idx_invoices_list_order ON invoices (issue_date DESC, id DESC, customer_id);
CREATE INDEX idx_invoices_status_issue_date ON invoices (status, issue_date DESC, id DESC, customer_id);
CREATE INDEX idx_invoices_customer_issue_date ON invoices (customer_id, issue_date DESC, id DESC);
CREATE INDEX idx_customers_name_nocase ON customers (name COLLATE NOCASE, id);
CREATE INDEX idx_customers_archived_name_nocase ON customers (is_archived, name COLLATE NOCASE, id);
