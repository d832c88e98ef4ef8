"""Records written by something other than the page (here `ledgora call`,
forwarded to the running window) appear on the screen that is open, without
leaving it."""

from harness import Program, expect_equal, wait_until
from ui import (button, field, fresh_data_dir, record_bridge_calls, text_on_page, type_into, wait_for_frame,
                wait_for_setup)

# Long enough for the page to read again, far short of anyone's patience.
SHOWN_WITHIN = 3


def test_what_a_command_line_call_writes_appears_in_the_open_list():
    data_dir = fresh_data_dir("elsewhere", (1280, 800))
    with Program(data_dir=data_dir, name="elsewhere") as program:
        wait_for_setup(program)
        type_into(program, "Business name *", "Northwind Studio")
        button(program, "Save and continue").click()
        wait_for_frame(program)

        invoice = {"customerId": 1, "issueDate": "2026-03-01", "dueDate": "2026-03-31", "currencyCode": "EUR",
                   "status": "sent", "lines": [{"description": "Audit", "quantity": "1", "unitPrice": "250"}]}
        for screen, empty, path, record, shown in [
            ("customers", "No customers yet.", "customers.Service.Create",
             {"name": "Globex Trading", "email": "ap@globex.test", "defaultCurrencyCode": "EUR"}, "ap@globex.test"),
            ("invoices", "No invoices yet.", "invoices.Service.Create", invoice, "INV-0001"),
        ]:
            program.session.find(f"nav[aria-label=Main] a[href='#/{screen}']").click()
            wait_until(lambda: text_on_page(program, empty), 15, f"the empty {screen} list")
            # Gone if the page were loaded again: the list must change in place.
            program.session.execute("window.__stillThisPage = true;")

            written = program.call(path, record)
            expect_equal(written.status, 0, f"{path} from the command line ({written.err})")
            wait_until(lambda: text_on_page(program, shown), SHOWN_WITHIN, f"{shown!r} in the open {screen} list")
            expect_equal(program.session.execute("return window.__stillThisPage === true && location.hash;"),
                         f"#/{screen}", f"the {screen} screen, still open")
        program.screenshot("changes-elsewhere")

        # The page's own write is not echoed back: it reads the list again
        # once, for itself. The backend tells the page in order, so once a
        # later command-line write has shown, an echo would have come first.
        program.session.find("nav[aria-label=Main] a[href='#/customers']").click()
        wait_until(lambda: text_on_page(program, "ap@globex.test"), 15, "the customer list")
        calls = record_bridge_calls(program)
        button(program, "New customer").click()
        wait_until(lambda: field(program, "Name *"), 10, "the customer dialog")
        type_into(program, "Name *", "Initech")
        button(program, "Create customer").click()
        wait_until(lambda: text_on_page(program, 'Customer "Initech" created'), 15, "the notice of the new customer")
        written = program.call("customers.Service.Create", {"name": "Hooli", "email": "ap@hooli.test"})
        expect_equal(written.status, 0, f"the second command-line customer ({written.err})")
        wait_until(lambda: text_on_page(program, "ap@hooli.test"), SHOWN_WITHIN, "the second command-line customer")
        reads = [c for c in calls() if c.startswith("customers.Service.List")]
        expect_equal(reads, ["customers.Service.ListPage"] * 2, "list reads: after the page's write, after the call's")
