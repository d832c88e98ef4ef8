"""What a desktop sees of the program: the window its desktop entry names,
and pictures of the window for the software centre
(packaging/take_screenshots.sh copies them into packaging/screenshots)."""

import json
import os
from datetime import date, timedelta

from harness import Program, expect_equal, run_ledgora, wait_until
from ui import fresh_data_dir, text_on_page, wait_for_frame

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ENTRY = os.path.join(ROOT, "packaging", "com.ledgora.Ledgora.desktop")

CUSTOMERS = [
    ("Northwind Traders", "NW-001", "accounts@northwind.test", "EUR", 30),
    ("Harbour & Pine Studio", "HPS-002", "hello@harbourpine.test", "USD", 14),
    ("Meridian Analytics", "MER-003", "billing@meridian.test", "USD", 30),
]


def entry_value(key):
    with open(ENTRY, encoding="utf-8") as f:
        for line in f:
            if line.startswith(key + "="):
                return line.rstrip("\n").split("=", 1)[1]
    raise AssertionError(f"{ENTRY} has no {key}")


def seed(data_dir):
    """A small business's books, entered before the window opens."""
    def call(path, *args):
        got = run_ledgora("--data-dir", data_dir, "call", path, *[json.dumps(a) for a in args])
        expect_equal(got.status, 0, f"{path} ({got.err})")
        return got.json() if got.out.strip() else None

    call("settings.Service.SaveCompany", {"name": "Lumen & Co Design", "email": "studio@lumen.test",
                                          "address": "12 Quay Street\nBristol BS1 4DJ",
                                          "paymentDetails": "Bank transfer to GB29 NWBK 6016 1331 9268 19"})
    call("settings.Service.MarkOnboardingComplete")
    today = date.today()
    for i, (name, code, email, currency, terms) in enumerate(CUSTOMERS):
        customer = call("customers.Service.Create", {"name": name, "code": code, "email": email,
                                                     "defaultCurrencyCode": currency, "paymentTermsDays": terms})
        for n in range(2):
            issued = today - timedelta(days=40 * n + 9 * i)
            call("invoices.Service.Create", {
                "customerId": customer["id"], "issueDate": issued.isoformat(),
                "dueDate": (issued + timedelta(days=terms)).isoformat(), "currencyCode": currency,
                "status": "sent",
                "lines": [{"description": "Design retainer", "quantity": "1", "unitPrice": str(1200 + 150 * i)},
                          {"description": "Illustration, per hour", "quantity": str(6 + n), "unitPrice": "85",
                           "taxLabel": "VAT", "taxRatePercent": "20"}]})


def test_the_window_carries_the_class_its_desktop_entry_names_and_is_pictured():
    data_dir = fresh_data_dir("desktop", size=(1280, 800))
    seed(data_dir)
    with Program(data_dir, name="desktop") as program:
        wait_for_frame(program)
        (xid, _, _), = program.windows()
        # WM_CLASS holds the instance and the class, each ended by a zero byte.
        instance, klass = program._display.text_property(xid, "WM_CLASS").split("\0")[:2]
        wanted = entry_value("StartupWMClass")
        assert wanted in (instance, klass), f"the entry names {wanted!r}; the window is {instance!r}/{klass!r}"

        for route, shot, text in (("#/invoices", "appstream-invoices", "Northwind Traders"),
                                  ("#/customers", "appstream-customers", "Meridian Analytics")):
            program.session.execute("location.hash = arguments[0];", route)
            wait_until(lambda: text_on_page(program, text), 20, f"{text} on {route}")
            program.screenshot(shot)
        program.session.execute("location.hash = arguments[0];", "#/invoices/1")
        wait_until(lambda: text_on_page(program, "INV-0001") and text_on_page(program, "Total"), 20,
                   "the invoice editor")
        program.screenshot("appstream-invoice-editor")
