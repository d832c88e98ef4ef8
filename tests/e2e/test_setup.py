"""First-run setup and the frame, in the real window against the real backend
on fresh data directories."""


from harness import Program, expect_equal, wait_until
from ui import (ENTER, NAME_REQUIRED, SETUP_HEADING, button, choose, fresh_data_dir, record_bridge_calls,
                text_on_page, type_into, wait_for_frame, wait_for_setup)


def settings_from_backend(program):
    """The saved groups, read through `ledgora call` (a second process)."""
    out = {}
    for key, path in [("company", "settings.Service.GetCompany"),
                      ("regional", "settings.Service.GetRegional"),
                      ("numbering", "settings.Service.GetInvoiceNumberConfig"),
                      ("onboarding", "settings.Service.OnboardingRequired")]:
        result = program.call(path)
        expect_equal(result.status, 0, f"{path} ({result.err})")
        out[key] = result.json()
    return out


def test_first_run_setup_saves_the_settings_and_is_not_shown_again():
    data_dir = fresh_data_dir("setup")
    with Program(data_dir=data_dir, name="setup") as program:
        wait_for_setup(program)
        focused = program.session.execute("return document.activeElement && document.activeElement.placeholder;")
        expect_equal(focused, "Your business name", "field focused on open")
        program.screenshot("setup")

        # A blank name is refused on the page: no call reaches the backend.
        calls = record_bridge_calls(program)
        type_into(program, "Business name *", "   ")
        button(program, "Save and continue").click()
        wait_until(lambda: text_on_page(program, NAME_REQUIRED), 10, "the business name message")
        expect_equal(calls(), [], "bridge calls after saving with a blank name")
        before = settings_from_backend(program)
        expect_equal(before["onboarding"], True, "onboarding required after the refused save")
        expect_equal(before["company"]["name"], "", "business name after the refused save")

        type_into(program, "Business name *", "Northwind Studio", clear=True)
        type_into(program, "Email", "hello@northwind.test")
        type_into(program, "Address", "12 Harbour Road" + ENTER + "Wellington 6011")
        type_into(program, "Default currency", "nzd", clear=True)
        choose(program, "Date format", "DD/MM/YYYY")
        choose(program, "Number format", "1 234,56")
        type_into(program, "Prefix", "NW-", clear=True)
        type_into(program, "Next number", "42", clear=True)
        type_into(program, "Padding (digits)", "5", clear=True)
        wait_until(lambda: text_on_page(program, "NW-00042"), 10, "the numbering preview")
        button(program, "Save and continue").click()

        wait_for_frame(program)
        wait_until(lambda: text_on_page(program, "Setup saved"), 10, "the success notice")
        writes = [c for c in calls() if c.split(".")[-1].startswith(("Save", "Mark"))]
        expect_equal(writes, [
            "settings.Service.SaveCompany",
            "settings.Service.SaveRegional",
            "settings.Service.SaveInvoiceNumberConfig",
            "settings.Service.MarkOnboardingComplete",
        ], "the writes, in order, and only those")
        assert not text_on_page(program, SETUP_HEADING), "setup is still on screen"
        program.screenshot("frame")

        # Read back through the page's bridge, as the screens will.
        company = program.bridge("settings.Service.GetCompany").json()
        expect_equal({k: company[k] for k in ("name", "email", "address")},
                     {"name": "Northwind Studio", "email": "hello@northwind.test",
                      "address": "12 Harbour Road\nWellington 6011"}, "company settings")
        expect_equal(program.bridge("settings.Service.GetRegional").json(),
                     {"dateFormat": "DD/MM/YYYY", "defaultCurrency": "NZD", "numberFormat": "1 234,56"},
                     "regional settings")
        expect_equal(program.bridge("settings.Service.GetInvoiceNumberConfig").json(),
                     {"prefix": "NW-", "next": 42, "padding": 5, "footerText": "", "defaultPaymentDays": 14,
                      "paymentCode": True, "lockOnceSent": False, "creditNotePrefix": "CN-",
                      "creditNoteNext": 1, "creditNotePadding": 4},
                     "numbering")
        expect_equal(program.bridge("settings.Service.OnboardingRequired").json(), False, "onboarding required")

    with Program(data_dir=data_dir, name="setup-again") as program:
        wait_for_frame(program)
        assert not text_on_page(program, SETUP_HEADING), "setup shown again after a restart"
        # The readiness banner is quiet about the name now; the address is known too.
        program.session.find("nav[aria-label=Main] a[href='#/invoices']").click()
        wait_until(lambda: text_on_page(program, "Your invoices are missing how customers pay you."),
                   10, "the advisory readiness line")
        assert not text_on_page(program, "You can't send invoices yet"), "blocking line with a business name"


def test_a_refused_write_keeps_setup_open_with_the_error_and_skip_leads_on():
    with Program(data_dir=fresh_data_dir("setup-small", (960, 600)), name="setup-small") as program:
        wait_for_setup(program)
        width, height = program.session.execute("return [window.innerWidth, window.innerHeight];")
        expect_equal((width, height), (960, 600), "page size")
        program.screenshot("setup-960x600")

        type_into(program, "Business name *", "Northwind Studio")
        # Two letters pass the page and are refused by the backend.
        type_into(program, "Default currency", "EU", clear=True)
        button(program, "Save and continue").click()
        wait_until(lambda: text_on_page(program, "Setup could not be saved"), 10, "the error notice")
        assert text_on_page(program, "Default currency must be a 3-letter ISO code"), "the backend's reason"
        program.screenshot("setup-refused-write-960x600")
        assert text_on_page(program, "Welcome to Ledgora"), "setup closed after a failed write"
        # What was written before the refusal stays written.
        saved = settings_from_backend(program)
        expect_equal(saved["company"]["name"], "Northwind Studio", "business name kept")
        expect_equal(saved["onboarding"], True, "onboarding still required")

        button(program, "Skip for now").click()
        wait_for_frame(program)
        expect_equal(program.bridge("settings.Service.OnboardingRequired").json(), False, "onboarding after skip")
        program.session.find("nav[aria-label=Main] a[href='#/invoices']").click()
        wait_until(lambda: text_on_page(program, "Your invoices are missing"), 10, "the readiness banner")
        program.screenshot("frame-960x600")

        # An unknown route lands on the customer list.
        program.session.execute("location.hash = '#/no-such-screen';")
        wait_until(lambda: program.session.execute("return location.hash;") == "#/customers", 10,
                   "the customer list")
