"""Settings in the real window, starting from a skipped setup: the banner's
"Fix in Settings" lands on the business details, saving them clears it, the
brand preview follows the accent colour, CSV exports come out byte for byte
as the export operations make them, start at login writes and removes the
autostart entry, and the log viewer shows the log's last lines."""

import base64
import json
import os

from harness import MailServer, Program, answer_save_dialog, caller, expect_equal, wait_until
from ui import button, choose, field, fresh_data_dir, text_on_page, type_into, wait_for_frame

PREVIEW = "canvas[data-testid=invoice-preview]"


def preview_picture(program):
    """The preview canvas as PNG data."""
    return program.session.execute("return document.querySelector(arguments[0]).toDataURL('image/png');", PREVIEW)


def tinted_pixels(program, hue):
    """How many preview pixels are clearly violet (the default accent) or
    green: the accent prints as thin figures, so their edges are blended
    with white and only the hue is sure."""
    return program.session.execute(
        "const c = document.querySelector(arguments[0]); const d = c.getContext('2d')"
        ".getImageData(0, 0, c.width, c.height).data; let n = 0;"
        "for (let i = 0; i < d.length; i += 4) { const [r, g, b] = [d[i], d[i + 1], d[i + 2]];"
        "  if (arguments[1] === 'violet' ? b > g + 60 && b > r + 60 : g > r + 40 && g > b + 15) n++; }"
        "return n;", PREVIEW, hue)


def test_from_a_skipped_setup_every_settings_path_lands_on_a_working_form():
    data_dir = fresh_data_dir("settings", (1280, 800))
    documents = fresh_data_dir("settings-documents")
    call = caller(data_dir)
    call("settings.Service.MarkOnboardingComplete")  # setup skipped: no business name
    customer = call("customers.Service.Create", {"name": "Acme Corp", "defaultCurrencyCode": "USD"})
    call("invoices.Service.Create", {
        "customerId": customer["id"], "issueDate": "2026-03-01", "dueDate": "2026-03-31", "currencyCode": "USD",
        "status": "sent", "lines": [{"description": "Work, \"quoted\"", "quantity": "2", "unitPrice": "49.5"}]})

    with Program(data_dir=data_dir, name="settings", cwd=documents) as program:
        wait_for_frame(program)
        program.session.execute("location.hash = arguments[0];", "#/invoices")
        wait_until(lambda: text_on_page(program, "Add your business name first."), 20, "the blocking banner")
        button(program, "Fix in Settings").click()
        wait_until(lambda: program.session.execute(
            "const t = document.querySelector('[role=tab][aria-selected=true]'); return t && t.textContent;")
            == "Business", 20, "the Business tab")

        field(program, "Business name", timeout=20)  # the tab's form waits for the stored settings
        type_into(program, "Business name", "Northwind Studio")
        # Drawn: the sample's total prints in the default accent colour.
        first = wait_until(lambda: tinted_pixels(program, "violet") > 0 and preview_picture(program), 30,
                           "the preview drawn in the default accent colour")
        expect_equal(tinted_pixels(program, "green"), 0, "green in the preview before the change")
        type_into(program, "Accent colour", "#0a7d5a", clear=True)
        wait_until(lambda: preview_picture(program) != first, 30, "the preview redrawn")
        wait_until(lambda: tinted_pixels(program, "green") > 0, 30, "the new colour in the preview")
        expect_equal(tinted_pixels(program, "violet"), 0, "violet left in the preview")
        program.screenshot("settings-business-preview")

        button(program, "Save").click()
        wait_until(lambda: text_on_page(program, "Business details saved"), 20, "the saved notice")
        expect_equal(call("settings.Service.GetCompany")["name"], "Northwind Studio", "stored business name")
        expect_equal(call("settings.Service.GetBrand")["accentColor"], "#0a7d5a", "stored accent colour")
        program.session.execute("location.hash = arguments[0];", "#/invoices")
        wait_until(lambda: text_on_page(program, "INV-0001"), 20, "the invoice list")
        assert not text_on_page(program, "Add your business name first."), "the banner outlived the fix"

        program.session.execute("location.hash = arguments[0];", "#/settings?tab=app")
        for kind, operation in (("invoices", "exports.Service.InvoicesCSV"),
                                ("customers", "exports.Service.CustomersCSV")):
            target = os.path.join(documents, f"{kind}.csv")
            # The tab draws its sections once it has read the login item.
            wait_until(lambda: text_on_page(program, f"Export {kind}"), 20, f"the Export {kind} button")
            button(program, f"Export {kind}").click()
            answer_save_dialog("Save CSV", os.path.basename(target))
            wait_until(lambda: text_on_page(program, f"{kind.capitalize()} exported"), 20, f"the {kind} notice")
            with open(target, "rb") as f:
                expect_equal(f.read(), base64.b64decode(call(operation)), f"{kind}.csv against {operation}")

        entry = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "com.ledgora.Ledgora.desktop")
        wait_until(lambda: text_on_page(program, "Ledgora adds itself to your desktop session's autostart entries."),
                   20, "the start-at-login section")
        login = section(program, "Run on login")
        button(program, "Enable", within=login).click()
        wait_until(lambda: os.path.exists(entry), 10, "the autostart entry")
        with open(entry, encoding="utf-8") as f:
            assert f'Exec="{os.path.realpath(program_path())}"' in f.read(), "the entry does not start this program"
        wait_until(lambda: text_on_page(program, "Ledgora will start at login"), 10, "the enabled notice")
        # The notice comes with the answer; the button turns once the status is read again.
        wait_until(lambda: button(program, "Disable", within=login), 10, "the Disable button").click()
        wait_until(lambda: not os.path.exists(entry), 10, "the autostart entry removed")

        button(program, "View log").click()
        last = [line for line in program.log_text().splitlines() if line][-1]
        shown = wait_until(lambda: program.session.execute(
            "const p = document.getElementById('settings-log'); return p && p.textContent;"), 10, "the log")
        assert last.split(" msg=")[1] in shown, f"the log's last line is not shown:\n{last}\n---\n{shown[-600:]}"


def section(program, title):
    """A CSS selector for the settings section headed `title`."""
    found = program.session.execute(
        "const h = [...document.querySelectorAll('section > h2')].find(h => h.textContent === arguments[0]);"
        "if (!h) return false; h.parentElement.setAttribute('data-e2e-section', arguments[0]); return true;", title)
    assert found, f"no section {title!r}"
    return f"[data-e2e-section='{title}']"


def program_path():
    from harness import Config
    return Config.program


def test_the_email_tab_saves_the_server_and_a_test_message_arrives_over_tls():
    with MailServer("northwind", "smtp-secret-for-e2e") as mail:
        os.environ["LEDGORA_TEST_CA_FILE"] = mail.ca
        try:
            data_dir = fresh_data_dir("email-tab", (1280, 800))
            call = caller(data_dir)
            call("settings.Service.SaveCompany", {"name": "Northwind Studio"})
            call("settings.Service.MarkOnboardingComplete")
            with Program(data_dir=data_dir, name="email-tab") as program:
                wait_for_frame(program)
                program.session.execute("location.hash = arguments[0];", "#/settings?tab=email")
                wait_until(lambda: text_on_page(program, "Save & send test email"), 20, "the Email tab")
                type_into(program, "Host", "localhost", clear=True)
                choose(program, "Encryption", "starttls")  # also picks the usual port, so the port comes after
                type_into(program, "Port", str(mail.ports["starttls"]), clear=True)
                type_into(program, "Username", "northwind", clear=True)
                type_into(program, "Password", "smtp-secret-for-e2e", clear=True)
                type_into(program, "From name", "Northwind Studio", clear=True)
                type_into(program, "From email", "billing@northwind.test", clear=True)
                button(program, "Save & send test email").click()
                wait_until(lambda: text_on_page(program, "Test email sent"), 60, "the test-send notice")
                record = wait_until(mail.messages, 20, "the test message at the server")[0]
                assert record["tls"] and record["auth"], f"not sent over TLS with a login: {record}"
                expect_equal([a["address"] for a in record["parsed"]["from"]], ["billing@northwind.test"], "sender")
                stored = call("email.Service.GetConfig")
                expect_equal((stored["host"], stored["port"], stored["encryption"]),
                             ("localhost", mail.ports["starttls"], "starttls"), "stored server")
                assert "smtp-secret-for-e2e" not in json.dumps(stored), "the password came back in the clear"
                program.screenshot("settings-email")
        finally:
            os.environ.pop("LEDGORA_TEST_CA_FILE", None)
