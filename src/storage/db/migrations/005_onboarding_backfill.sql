-- Databases already in use skip the first-run setup screen.
INSERT OR IGNORE INTO settings (key, value, updated_at)
SELECT 'ONBOARDING_COMPLETED_AT',
       strftime('%Y-%m-%dT%H:%M:%SZ', 'now'),
       strftime('%Y-%m-%dT%H:%M:%SZ', 'now')
WHERE EXISTS (SELECT 1 FROM customers)
   OR EXISTS (SELECT 1 FROM invoices)
   OR EXISTS (SELECT 1 FROM recurring_templates)
   OR EXISTS (SELECT 1 FROM settings WHERE key = 'COMPANY_NAME' AND trim(value) <> '')
   OR EXISTS (SELECT 1 FROM settings WHERE key = 'EMAIL_SMTP_HOST' AND trim(value) <> '');
