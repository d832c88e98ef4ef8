"""A full credit of a sent invoice in the real window: started from the
invoice, opened as a draft, issued after the confirmation, after which the
editor is final and the invoice is settled by the credit."""

import datetime

from harness import Program, caller, expect_equal, wait_until
from ui import button, fresh_data_dir, text_on_page, wait_for_frame


def test_a_sent_invoice_is_credited_in_full_and_settles():
    data_dir = fresh_data_dir("creditnotes", (1280, 860))
    call = caller(data_dir)
    company = call("settings.Service.GetCompany")
    company.update(name="Harbour Studio Ltd", email="accounts@harbour.example")
    call("settings.Service.SaveCompany", company)
    call("settings.Service.MarkOnboardingComplete")
    customer = call("customers.Service.Create", {"name": "Wavecrest Ltd", "defaultCurrencyCode": "EUR"})["id"]
    issued = (datetime.date.today() - datetime.timedelta(days=3)).isoformat()
    due = (datetime.date.today() + datetime.timedelta(days=30)).isoformat()
    invoice_id = call("invoices.Service.Create", {
        "customerId": customer, "issueDate": issued, "dueDate": due, "currencyCode": "EUR", "status": "sent",
        "lines": [{"description": "Brand workshop", "quantity": "2", "unitPrice": "450", "taxRatePercent": "20"},
                  {"description": "Travel", "quantity": "1", "unitPrice": "80", "taxRatePercent": "0"}],
    })["invoice"]["id"]

    with Program(data_dir=data_dir, name="creditnotes") as program:
        wait_for_frame(program)
        program.session.execute("location.hash = arguments[0];", f"#/invoices/{invoice_id}")
        wait_until(lambda: text_on_page(program, "Issue credit note"), 20, "the invoice's credit note action")
        button(program, "Issue credit note").click()
        button(program, "Credit in full", within="[role=dialog]").click()
        wait_until(lambda: program.session.execute("return location.hash;").startswith("#/credit-notes/"), 20,
                   "the new draft to open")
        wait_until(lambda: program.session.execute(
            "const h = document.querySelector('h1'); return h && h.textContent;") == "Credit note CN-0001", 20,
            "the draft's editor")
        lines = lambda: program.session.execute(  # noqa: E731
            "return [...document.querySelectorAll('input[aria-label^=\"Description, line\"]')].map(i => i.value);")
        wait_until(lambda: lines() == ["Brand workshop", "Travel"], 10, "the lines copied from the invoice")

        button(program, "Issue").click()
        wait_until(lambda: program.session.execute("return !!document.querySelector('[role=alertdialog]');"), 10,
                   "the confirmation")
        assert text_on_page(program, "It cannot be changed or deleted afterwards."), "the confirmation's warning"
        button(program, "Issue credit note", within="[role=alertdialog]").click()
        wait_until(lambda: text_on_page(program, "Issued credit notes are final."), 20, "the issued note")
        assert program.session.execute(
            "return document.querySelector('form fieldset').disabled;"), "the issued note can still be edited"
        program.screenshot("credit-note-issued")

    stored = call("invoices.Service.Get", invoice_id)["invoice"]
    expect_equal(stored["status"], "paid", "the invoice's status after a full credit")
    expect_equal(stored["amountCredited"], stored["total"], "what was credited")
    page = call("creditnotes.Service.ListPage", {"status": "issued", "customerId": 0, "invoiceId": invoice_id,
                                                 "search": ""}, 0, 10)
    expect_equal([n["number"] for n in page["creditNotes"]], ["CN-0001"], "the issued credit notes of the invoice")
