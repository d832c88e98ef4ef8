"""Recurring billing and customer statements in the real window: a template
made in the editor with a start months back, "Run all due" billing the missed
periods, Run now twice in one period, pause and resume, the activity log of
all of it; and a statement over two currencies saved through the real dialog."""

import os
import subprocess
from decimal import Decimal

from harness import Program, answer_save_dialog, caller, expect_equal, wait_until
from ui import button, choose, field, fresh_data_dir, text_on_page, type_into, wait_for_frame

# The program's clock for these scenarios: recurring periods depend on the day.
TODAY = "2026-05-20"


class FixedDay:
    """Starts every program of the block on TODAY (the window's own page keeps
    the real date; nothing checked here depends on it)."""

    def __enter__(self):
        os.environ["LEDGORA_TEST_NOW"] = TODAY

    def __exit__(self, *exc):
        os.environ.pop("LEDGORA_TEST_NOW", None)


def set_value(program, label, value):
    """Sets an input the way typing would, for inputs (dates) that WebDriver
    cannot type into reliably."""
    program.session.execute(
        "const l = [...document.querySelectorAll('label')].find(l => l.textContent === arguments[0]);"
        "const e = document.getElementById(l.htmlFor);"
        "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(e, arguments[1]);"
        "e.dispatchEvent(new Event('input', {bubbles: true}));"
        "e.dispatchEvent(new Event('change', {bubbles: true}));", label, value)


def wait_for_toast(program, text):
    wait_until(lambda: text_on_page(program, text), 20, f"the notice {text!r}")


def confirm(program, label):
    wait_until(lambda: program.session.execute("return !!document.querySelector('[role=alertdialog]');"), 10,
               "the confirmation")
    button(program, label, within="[role=alertdialog]").click()


def test_a_template_bills_the_missed_months_then_run_now_bills_this_one_once():
    data_dir = fresh_data_dir("recurring", (1280, 800))
    with FixedDay():
        call = caller(data_dir)
        call("settings.Service.SaveCompany", {"name": "Northwind Studio", "paymentDetails": "IBAN GB00 TEST"})
        call("settings.Service.MarkOnboardingComplete")
        customer = call("customers.Service.Create", {"name": "Acme Corp", "defaultCurrencyCode": "EUR",
                                                     "paymentTermsDays": 14})
        with Program(data_dir=data_dir, name="recurring") as program:
            wait_for_frame(program)
            program.session.execute("location.hash = arguments[0];", "#/recurring")
            wait_for_toast(program, "No templates yet.")
            button(program, "New template").click()
            wait_until(lambda: text_on_page(program, "New recurring template"), 10, "the template editor")
            type_into(program, "Name *", "Monthly retainer")
            choose(program, "Customer *", str(customer["id"]))
            choose(program, "Day of month *", "25")
            set_value(program, "Start date *", "2026-01-01")
            for label, value in (("Description, line 1", "Design retainer"), ("Quantity, line 1", "1"),
                                 ("Unit price, line 1", "500")):
                element = program.session.find(f"[aria-label='{label}']")
                element._req("POST", "/clear", {})
                element._req("POST", "/value", {"text": value})
            button(program, "Create template").click()
            wait_for_toast(program, 'Template "Monthly retainer" created')
            template_id = int(wait_until(lambda: program.session.execute(
                "const m = location.hash.match(/^#\\/recurring\\/(\\d+)$/); return m && m[1];"), 10,
                "the template's own address"))
            stored = call("recurring.Service.Get", template_id)["template"]
            expect_equal((stored["cadence"], stored["dayOfMonth"], stored["dayOfWeek"], stored["currencyCode"],
                          stored["paymentTermsDays"], stored["nextRunDate"]),
                         ("monthly", 25, None, "EUR", 14, "2026-01-25"), "the stored template")

            program.session.execute("location.hash = arguments[0];", "#/recurring")
            wait_until(lambda: text_on_page(program, "Monthly · day 25"), 20, "the template in the list")
            button(program, "Run all due").click()
            wait_for_toast(program, "4 invoices generated")
            invoices = sorted(call("invoices.Service.List", {"status": "", "customerId": 0, "search": ""}),
                              key=lambda i: i["number"])
            expect_equal([(i["number"], i["issueDate"], i["dueDate"], i["total"]) for i in invoices],
                         [("INV-0001", "2026-01-25", "2026-02-08", "500"), ("INV-0002", "2026-02-25", "2026-03-11", "500"),
                          ("INV-0003", "2026-03-25", "2026-04-08", "500"), ("INV-0004", "2026-04-25", "2026-05-09", "500")],
                         "the missed months, each on its own date")

            # May's run is still ahead (the 25th): Run now bills May today and takes its place.
            button(program, "Run now").click()
            confirm(program, "Generate invoice")
            wait_for_toast(program, "Invoice INV-0005 generated")
            stored = call("recurring.Service.Get", template_id)["template"]
            expect_equal((stored["nextRunDate"], stored["lastRunDate"]), ("2026-06-25", TODAY),
                         "the schedule after May was billed early")
            button(program, "Run now").click()
            confirm(program, "Generate invoice")
            wait_for_toast(program, "This period already has invoice INV-0005")
            expect_equal(len(call("invoices.Service.List", {"status": "", "customerId": 0, "search": ""})), 5,
                         "invoices after the second Run now")

            button(program, "Pause").click()
            wait_for_toast(program, '"Monthly retainer" paused')
            wait_until(lambda: text_on_page(program, "Paused"), 10, "the paused state")
            expect_equal(call("recurring.Service.Get", template_id)["template"]["isPaused"], True, "paused")
            button(program, "Resume").click()
            wait_for_toast(program, '"Monthly retainer" resumed')
            expect_equal(call("recurring.Service.Get", template_id)["template"]["isPaused"], False, "resumed")

            program.session.execute("location.hash = arguments[0];", "#/activity")
            wait_until(lambda: text_on_page(program, "Activity Log"), 10, "the activity log")
            button(program, "Recurring", within="[aria-label='Entity type']").click()
            for summary in ("Recurring template created: Monthly retainer",
                            'Recurring template "Monthly retainer" generated invoice INV-0001',
                            'Recurring template "Monthly retainer" generated invoice INV-0005',
                            "Recurring template paused: Monthly retainer",
                            "Recurring template resumed: Monthly retainer"):
                wait_until(lambda: text_on_page(program, summary), 20, f"the activity entry {summary!r}")
            program.screenshot("recurring-activity")

            # Every kind of entry at once: badges of different widths must
            # not move the columns after them, and the list alone scrolls.
            button(program, "All", within="[aria-label='Entity type']").click()
            wait_until(lambda: text_on_page(program, "Customer created: Acme Corp"), 20, "the entries of every kind")
            layout = program.session.execute(
                "const list = document.querySelector('[data-testid=activity-list]');"
                "const actions = [...list.querySelectorAll('time')]"
                "  .map(t => Math.round(t.nextElementSibling.nextElementSibling.getBoundingClientRect().left));"
                "const scrolling = [];"
                "for (let e = list.parentElement; e; e = e.parentElement) {"
                "  if (e.scrollHeight > e.clientHeight + 1) scrolling.push(e.tagName + '.' + e.className);"
                "}"
                "return {actions: [...new Set(actions)], rows: actions.length, scrolling};")
            expect_equal(layout["rows"] > 5, True, f"activity rows shown ({layout})")
            expect_equal(len(layout["actions"]), 1, f"the action column's left edges ({layout})")
            expect_equal(layout["scrolling"], [], "elements around the activity list that scroll")
            program.screenshot("activity-all")


def test_a_statement_over_two_currencies_matches_the_backend_and_saves_as_pdf():
    data_dir = fresh_data_dir("statement", (1280, 800))
    documents = fresh_data_dir("statement-documents")
    call = caller(data_dir)
    call("settings.Service.SaveCompany", {"name": "Northwind Studio", "paymentDetails": "IBAN GB00 TEST"})
    call("settings.Service.MarkOnboardingComplete")
    customer = call("customers.Service.Create", {"name": "Acme Corp", "email": "ap@acme.test",
                                                 "defaultCurrencyCode": "USD", "paymentTermsDays": 30})
    for issued, currency, price in (("2026-02-03", "USD", "1200"), ("2026-02-17", "USD", "349.99"),
                                    ("2026-03-02", "EUR", "800")):
        made = call("invoices.Service.Create", {
            "customerId": customer["id"], "issueDate": issued, "dueDate": issued, "currencyCode": currency,
            "status": "sent", "lines": [{"description": "Work", "quantity": "1", "unitPrice": price}]})
        if price == "1200":
            call("invoices.Service.RecordPayment", made["invoice"]["id"], {"paymentDate": "2026-02-20", "amount": "700"})
    statement = call("statements.Service.Generate",
                     {"customerId": customer["id"], "fromDate": "2026-02-01", "toDate": "2026-03-31"})

    with Program(data_dir=data_dir, name="statement", cwd=documents) as program:
        wait_for_frame(program)
        program.session.execute("location.hash = arguments[0];", "#/statements")
        choose(program, "Customer", str(customer["id"]))
        set_value(program, "From", "2026-02-01")
        set_value(program, "To", "2026-03-31")
        wait_for_toast(program, "Note: 1 invoice in other currencies falls in this period and is not included. "
                                "Statements are per currency (USD).")
        for tile, key in (("Opening balance", "openingBalance"), ("Total invoiced", "totalDebits"),
                          ("Total paid", "totalCredits"), ("Closing balance", "closingBalance")):
            shown = program.session.execute(
                "const e = document.querySelector(`[data-field='${arguments[0]}']`); return e && e.textContent;", tile)
            expect_equal(Decimal("".join(c for c in shown if c.isdigit() or c in ".-")), Decimal(statement[key]),
                         f"{tile} on screen")
        expect_equal((statement["totalDebits"], statement["totalCredits"], statement["closingBalance"]),
                     ("1549.99", "700", "849.99"), "the backend's figures worked out by hand")
        program.screenshot("statement-two-currencies")

        target = os.path.join(documents, "acme-statement.pdf")
        button(program, "Save PDF").click()
        answer_save_dialog("Save statement PDF", os.path.basename(target))
        wait_for_toast(program, "Statement saved")
        text = subprocess.run(["pdftotext", "-layout", target, "-"], capture_output=True, text=True,
                              check=True).stdout
        for figure in ("1,549.99", "700.00", "849.99"):
            assert figure in text, f"{figure} missing from the saved statement:\n{text}"
