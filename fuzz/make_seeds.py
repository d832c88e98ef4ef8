#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus: a handful of small inputs per
target. The images come from ImageMagick's `convert`; the backup zips hold
a real database built from the program's own migrations.

Run it again only to change the seeds; the files are kept in the repository.
"""
import io
import json
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
corpus = os.path.join(here, "corpus")


def put(target, name, data):
    d = os.path.join(corpus, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def texts(target, items):
    for i, t in enumerate(items):
        put(target, "seed-%02d" % i, t)


def image(recipe, fmt, extra=()):
    out = subprocess.run(["convert", *recipe, *extra, fmt + ":-"], check=True, capture_output=True)
    return out.stdout


texts("decimal", ["0", "-12.50", "1e3", "0.000001", "+.5E-2", "",
                  "123456789012345678901234567890.123456789", "1e100001", "12,5", " 7 "])
texts("dates", ["2026-01-31", "2024-02-29", "2023-02-29", "0001-01-01", "9999-12-31",
                "2026-05-20T09:00:00Z", "2026-13-01", "2026-1-5"])
texts("mailbox", ["a@b.c", "John Q. Public <john@example.com>", '"quoted local"@example.com',
                  "bob@x.com (Bob (the builder))", "user@[192.0.2.1]", "Zoë <zoe@example.org>",
                  "a@b.c, d@e.f", "Eve <eve@example.com>\r\nBcc: x@y.z"])
texts("truetype", ["Invoice INV-0001 total 1,234.56", "Zoë paid €100 — ñandú",
                   "日本語のテキストと한국어", "Ελληνικά и кириллица", "emoji 🧾✅ and\ttabs\nnew line",
                   b"bad \xff\xfe utf-8 \xc3"])
texts("windowstate", ['{\n  "width": 1400,\n  "height": 900\n}', '{"width": -5, "height": 1e9}',
                      '{"width": 18446744073709551615, "height": 700}', "[]", '{"width": "1280"}'])
texts("restore_marker", [
    json.dumps({"sourcePath": "/home/me/backup.zip", "format": "zip", "queuedAt": "2026-05-20T09:00:00Z"}),
    json.dumps({"sourcePath": "/home/me/old.sqlite", "format": "sqlite"}),
    json.dumps({"sourcePath": "", "format": "zip"}), json.dumps({"sourcePath": 7}), "[1, 2]", "{"])
texts("update_manifest", [
    json.dumps({"latest": "v1.4.0", "downloadUrl": "https://ledgora.example/download",
                "releaseNotesUrl": "https://ledgora.example/notes", "minSupported": "v1.0.0",
                "linuxInstaller": {"url": "https://ledgora.example/ledgora-1.4.0.run",
                                   "sha256": "ab" * 32, "size": 1234567}}),
    json.dumps({"latest": "v2.0.0", "minSupported": "v1.9.0",
                "linuxInstaller": {"url": "https://evil.example/x.run", "sha256": "00" * 32, "size": 1}}),
    json.dumps({"latest": "1.3.8"}), json.dumps({"latest": ["v9"]}), "null", "<html>"])

# Images: each kind in a few colour models and sizes.
put("png", "rgb.png", image(["-size", "3x2", "xc:red"], "png24"))
put("png", "rgba.png", image(["-size", "2x2", "xc:#ff000080"], "png32"))
put("png", "palette.png", image(["-size", "4x1", "gradient:red-blue"], "png8"))
put("png", "gray16.png", image(["-size", "2x3", "gradient:"], "png", ["-depth", "16", "-colorspace", "gray"]))
put("png", "interlaced.png", image(["-size", "5x5", "gradient:"], "png24", ["-interlace", "PNG"]))
put("gif", "plain.gif", image(["-size", "3x2", "xc:green"], "gif"))
put("gif", "transparent.gif", image(["-size", "4x4", "xc:none", "-fill", "blue", "-draw", "point 1,1"], "gif"))
put("gif", "interlaced.gif", image(["-size", "5x5", "gradient:"], "gif", ["-interlace", "GIF"]))
put("jpeg", "baseline.jpg", image(["-size", "3x2", "xc:red"], "jpg", ["-quality", "50"]))
put("jpeg", "progressive.jpg", image(["-size", "4x4", "gradient:"], "jpg", ["-interlace", "JPEG"]))
put("jpeg", "gray.jpg", image(["-size", "2x2", "gradient:"], "jpg", ["-colorspace", "gray"]))
put("jpeg", "cmyk.jpg", image(["-size", "2x2", "xc:red"], "jpg", ["-colorspace", "cmyk"]))


def ico(entries):
    """An .ico with the given (width, payload) entries."""
    head = struct.pack("<HHH", 0, 1, len(entries))
    table, blobs = b"", b""
    offset = 6 + 16 * len(entries)
    for width, payload in entries:
        table += struct.pack("<BBBBHHII", width % 256, width % 256, 0, 0, 1, 32, len(payload), offset + len(blobs))
        blobs += payload
    return head + table + blobs


small = image(["-size", "2x2", "xc:red"], "png32")
put("ico", "three-sizes.ico", ico([(16, small), (32, small), (256, small)]))
put("ico", "one.ico", ico([(48, small)]))
put("ico", "out-of-bounds.ico", ico([(32, small)])[:-4])

# Backups: the program's schema at its current version, zipped as ours are.
with tempfile.TemporaryDirectory() as tmp:
    db = os.path.join(tmp, "ledgora.db")
    con = sqlite3.connect(db)
    con.execute("PRAGMA page_size = 512")
    migrations = os.path.join(root, "src", "db", "migrations")
    names = sorted(n for n in os.listdir(migrations) if n.endswith(".sql"))
    for name in names:
        with open(os.path.join(migrations, name)) as f:
            con.executescript(f.read())
    con.execute("INSERT OR REPLACE INTO schema_version (id, version, applied_at) VALUES (1, ?, '2026-05-20T09:00:00Z')",
                (len(names),))
    con.commit()
    con.execute("VACUUM")
    con.close()
    with open(db, "rb") as f:
        dbBytes = f.read()


def zipped(entries, method=zipfile.ZIP_DEFLATED):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", method) as z:
        for name, data in entries:
            z.writestr(name, data)
    return b.getvalue()


put("restore_zip", "backup.zip", zipped([("ledgora.db", dbBytes), ("pdfs/INV-0001.pdf", b"%PDF-1.4\n%%EOF\n")]))
put("restore_zip", "stored.zip", zipped([("ledgora.db", dbBytes)], zipfile.ZIP_STORED))
put("restore_zip", "no-db.zip", zipped([("notes.txt", b"hello")]))
put("restore_zip", "not-sqlite.zip", zipped([("ledgora.db", b"SQLite format 2\0" + b"x" * 100)]))
put("restore_zip", "escape.zip", zipped([("ledgora.db", dbBytes), ("pdfs/../../evil.pdf", b"x")]))
put("restore_zip", "empty", b"")

# Calls from the page: the operation on the first line, its arguments after.
line = {"description": "Design work", "quantity": "2", "unitPrice": "150.00", "discountPercent": "0",
        "taxLabel": "VAT", "taxRatePercent": "20"}
invoice = {"customerId": 1, "issueDate": "2026-05-20", "dueDate": "2026-06-19", "currencyCode": "EUR",
           "notes": "Thanks", "lines": [line]}
template = {"name": "Monthly", "customerId": 1, "cadence": "monthly", "dayOfMonth": 1, "startDate": "2026-01-01",
            "currencyCode": "EUR", "lines": [line]}
statement = {"customerId": 1, "fromDate": "2026-01-01", "toDate": "2026-03-31"}
calls = {
    "main.App.GetAppInfo": [], "main.App.ReadLogTail": [65536], "main.App.SaveInvoicePDF": [1],
    "main.App.OpenInvoicePDF": [1], "main.App.SaveStatementPDF": [statement],
    "main.App.OpenStatementPDF": [statement],
    "main.App.PreviewInvoicePDF": [{"company": {"name": "Acme"}, "accentColor": "#336699", "logoSize": "medium"}],
    "main.App.PickBackupFolder": [], "main.App.PickLogoImage": [], "main.App.PickRestoreFile": [],
    "main.App.RestoreFromBackup": ["/nonexistent/backup.zip"], "main.App.HasPendingRestore": [],
    "main.App.CancelPendingRestore": [], "main.App.SaveCSV": ["ledgora-customers.csv", "aWQsbmFtZQo="],
    "main.App.OpenURL": ["https://ledgora.example/help"], "main.App.Quit": [],
    "main.App.LoginItemStatus": [], "main.App.SetLoginItem": [True], "main.App.OpenStartupSettings": [],
    "customers.Service.List": [{"search": "ac", "includeArchived": True}], "customers.Service.Get": [1],
    "customers.Service.Create": [{"name": "Acme Ltd", "email": "ap@acme.example", "defaultCurrencyCode": "EUR",
                                  "paymentTermsDays": 30}],
    "customers.Service.Update": [1, {"name": "Acme Limited", "defaultCurrencyCode": "GBP"}],
    "customers.Service.SetArchived": [1, True], "customers.Service.Delete": [2],
    "activity.Service.List": ["invoice", 200],
    "settings.Service.Get": ["company.name"], "settings.Service.GetMany": [["company.name", "regional.currency"]],
    "settings.Service.GetCompany": [], "settings.Service.SaveCompany": [{"name": "Acme", "email": "me@acme.example"}],
    "settings.Service.GetRegional": [], "settings.Service.SaveRegional": [{"currencyCode": "EUR", "dateFormat": "DD/MM/YYYY"}],
    "settings.Service.GetInvoiceNumberConfig": [],
    "settings.Service.SaveInvoiceNumberConfig": [{"prefix": "INV-", "nextNumber": 7, "padding": 4}],
    "settings.Service.GetBrand": [], "settings.Service.SaveBrand": [{"accentColor": "#112233", "logoPath": "/x.png"}],
    "settings.Service.GetUpdateSettings": [], "settings.Service.SaveUpdateSettings": [{"checkEnabled": False}],
    "settings.Service.InvoiceReadiness": [], "settings.Service.OnboardingRequired": [],
    "settings.Service.MarkOnboardingComplete": [],
    "invoices.Service.List": [{"status": "draft", "search": "INV"}], "invoices.Service.Get": [1],
    "invoices.Service.Create": [invoice], "invoices.Service.Update": [1, invoice], "invoices.Service.Delete": [1],
    "invoices.Service.ChangeStatus": [1, "sent"],
    "invoices.Service.RecordPayment": [1, {"amount": "100.00", "paidDate": "2026-05-21", "method": "bank"}],
    "invoices.Service.DeletePayment": [1], "invoices.Service.MarkOverdue": [],
    "invoices.Service.RecordEmailSent": [1, "ap@acme.example"], "invoices.Service.RenderPDF": [1],
    "statements.Service.Generate": [statement], "statements.Service.RenderPDF": [statement],
    "email.Service.GetConfig": [],
    "email.Service.SaveConfig": [{"host": "127.0.0.1", "port": 2525, "security": "starttls", "username": "me",
                                  "password": "secret", "fromAddress": "me@acme.example"}],
    "recurring.Service.List": [], "recurring.Service.Get": [1], "recurring.Service.Create": [template],
    "recurring.Service.Update": [1, template], "recurring.Service.SetPaused": [1, True],
    "recurring.Service.Delete": [1], "recurring.Service.GenerateDue": [], "recurring.Service.RunNow": [1],
    "backup.Service.GetConfig": [], "backup.Service.SaveConfig": [{"enabled": True, "intervalHours": 24, "keep": 5}],
    "backup.Service.ListBackups": [],
    "exports.Service.CustomersCSV": [], "exports.Service.InvoicesCSV": [], "exports.Service.PaymentsCSV": [],
    "updates.Service.Check": [], "updates.Service.LastResult": [], "updates.Service.Install": [],
}
for path, args in sorted(calls.items()):
    put("bridge", path, path + "\n" + json.dumps(args))
put("bridge", "deep-nesting", "invoices.Service.Create\n" + "[" * 5000 + "]" * 5000)
put("bridge", "not-a-list", 'customers.Service.Get\n{"id": 1}')
