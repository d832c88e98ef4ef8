"""An e-invoice from the invoice screen in the real window: the readiness
list says what is missing in the user's words and holds the export back, and
once the books are complete the file comes out through the native save dialog
and passes the official schema and our rule checker."""

import os
import subprocess
import sys

from harness import Program, answer_save_dialog, caller, expect_equal, wait_until
from ui import button, choose, fresh_data_dir, text_on_page, wait_for_frame

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RULES = os.path.join(SOURCE, "tests", "einvoice", "rules", "einvoice_rules.py")
SHARED = os.path.join(os.path.dirname(SOURCE), "shared", "einvoice")


def fill_business(call):
    company = call("settings.Service.GetCompany")
    company.update(name="Nordlicht Design GmbH", email="rechnung@nordlicht.example", phone="+49 40 1234567",
                   addressStreet="Hafenstraße 12", addressPostcode="20457", addressCity="Hamburg",
                   addressCountry="DE", vatId="DE123456789", bankIban="DE89370400440532013000")
    call("settings.Service.SaveCompany", company)
    regional = call("settings.Service.GetRegional")
    regional.update(defaultCurrency="EUR")
    call("settings.Service.SaveRegional", regional)
    call("settings.Service.MarkOnboardingComplete")


def invoice(call, customer_id):
    return call("invoices.Service.Create", {
        "customerId": customer_id, "issueDate": "2027-01-04", "dueDate": "2027-01-18", "currencyCode": "EUR",
        "status": "sent", "lines": [{"description": "Logo design", "quantity": "10", "unitPrice": "85",
                                     "taxRatePercent": "19", "unitCode": "HUR"}]})["invoice"]["id"]


def open_einvoice(program, invoice_id, format_value):
    program.session.execute("location.hash = arguments[0];", f"#/invoices/{invoice_id}")
    wait_until(lambda: text_on_page(program, "Logo design") or program.session.execute(
        "return [...document.querySelectorAll('input')].some(i => i.value === 'Logo design');"), 20,
        "the invoice editor")
    button(program, "E-invoice").click()
    choose(program, "Format", format_value)


def notice_text(program, title):
    """The text of the notification with this title, or None."""
    return program.session.execute(
        "const n = [...document.querySelectorAll('[data-sonner-toast]')]"
        ".find(t => t.textContent.includes(arguments[0])); return n ? n.textContent : null;", title)


def export_button_enabled(program):
    return program.session.execute(
        "const b = [...document.querySelectorAll('[role=dialog] button')]"
        ".find(b => (b.innerText || '').trim() === 'Export e-invoice…'); return !!b && !b.disabled;")


def test_the_readiness_list_holds_the_export_back_until_the_books_are_complete():
    data_dir = fresh_data_dir("einvoices", (1280, 860))
    documents = fresh_data_dir("einvoices-documents")
    call = caller(data_dir)
    fill_business(call)
    incomplete = call("customers.Service.Create", {"name": "Somebody", "defaultCurrencyCode": "EUR",
                                                   "einvoiceFormat": "facturx"})["id"]
    complete = call("customers.Service.Create", {
        "name": "Stadt Kiel", "email": "einkauf@kiel.example", "defaultCurrencyCode": "EUR",
        "addressStreet": "Markt 1", "addressPostcode": "24103", "addressCity": "Kiel", "addressCountry": "DE",
        "buyerReference": "04011000-12345-03", "einvoiceFormat": "xrechnung-cii"})["id"]
    waiting, ready = invoice(call, incomplete), invoice(call, complete)

    with Program(data_dir=data_dir, name="einvoices", cwd=documents) as program:
        wait_for_frame(program)
        open_einvoice(program, waiting, "xrechnung-cii")
        wait_until(lambda: text_on_page(program, "The customer has no country. Add it in the customer's details."),
                   20, "the missing country in the readiness list")
        assert not export_button_enabled(program), "the export is offered while items are missing"
        program.screenshot("einvoice-not-ready")
        button(program, "Cancel", within="[role=dialog]").click()

        # Its customer wants Factur-X: the saved PDF goes without the XML, and the notice says what to fix.
        button(program, "Save PDF").click()
        answer_save_dialog("Save invoice PDF", "INV-0001.pdf")
        wait_until(lambda: notice_text(program, "Saved without Factur-X data"), 20, "the Factur-X notice")
        shown = notice_text(program, "Saved without Factur-X data")
        for expected in ("its PDF carries no factur-x.xml", "Customer",
                         "The customer has no country. Add it in the customer's details."):
            assert expected in shown, f"{expected!r} not in the notice: {shown!r}"
        assert text_on_page(program, "PDF saved"), "the save itself is not reported"
        wait_until(lambda: program.session.execute(
            "const n = [...document.querySelectorAll('[data-sonner-toast]')]"
            ".find(t => t.textContent.includes(arguments[0]));"
            "return !!n && n.dataset.mounted === 'true' && n.getAnimations({subtree: true}).length === 0;",
            "Saved without Factur-X data"), 10, "the notice to settle")
        program.screenshot("facturx-notice")

        open_einvoice(program, ready, "xrechnung-cii")
        wait_until(lambda: export_button_enabled(program), 20, "the export once nothing is missing")
        target = os.path.join(documents, "INV-0002.xml")
        button(program, "Export e-invoice…", within="[role=dialog]").click()
        answer_save_dialog("Save e-invoice", os.path.basename(target))
        wait_until(lambda: text_on_page(program, "E-invoice saved"), 20, "the notice that it was saved")
        assert os.path.exists(target), f"no file at {target}"

    with open(target, encoding="utf-8") as f:
        xml = f.read()
    for expected in ("urn:xeinkauf.de:kosit:xrechnung_3.0", "04011000-12345-03", "DE89370400440532013000"):
        assert expected in xml, f"{expected!r} not in the saved e-invoice"
    args = [sys.executable, RULES, "--format", "xrechnung-cii"]
    if os.path.isdir(os.path.join(SHARED, "xsd")):
        args.append("--schema")
    judged = subprocess.run(args + [target], capture_output=True, text=True)
    expect_equal(judged.returncode, 0, f"the rule checker ({judged.stdout}{judged.stderr})")
