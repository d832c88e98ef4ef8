// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, screen, waitFor, within } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import type { ReactNode } from "react";
import { BackendError, type Answers } from "../../test/fakeBridge";
import { dismissNotifications } from "../../lib/notify";
import { renderWithProviders } from "../../test/render";
import { EmailTab } from "./EmailTab";
import { InvoicesTab } from "./InvoicesTab";
import { RegionalTab } from "./RegionalTab";
import { installSettingsBackend, storedSettings, type Stored } from "./settingsBackend.fixture";

// Notifications live in one store for the whole page: none may leak into the next test.
afterEach(dismissNotifications);

async function open(tab: ReactNode, patch: Partial<Stored> = {}, overrides: Answers = {}) {
  const backend = installSettingsBackend(patch, overrides);
  const user = userEvent.setup();
  renderWithProviders(tab, { toaster: true });
  await screen.findByRole("button", { name: "Save" });
  return { ...backend, user };
}

const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
async function retype(user: UserEvent, label: string, text: string) {
  await user.clear(input(label));
  if (text !== "") await user.type(input(label), text);
}
/** The field is marked invalid and its error, read out as an alert, describes it. */
function expectFieldError(label: string, message: string) {
  const field = input(label);
  expect(field.getAttribute("aria-invalid")).toBe("true");
  const note = document.getElementById(field.getAttribute("aria-describedby")!)!;
  expect([note.textContent, note.getAttribute("role")]).toEqual([message, "alert"]);
}
const save = (user: UserEvent) => user.click(screen.getByRole("button", { name: "Save" }));

describe("settings forms", () => {
  it.each([
    {
      tab: <RegionalTab />,
      read: "settings.Service.GetRegional",
      edit: async (user: UserEvent) => {
        await retype(user, "Default currency", "eur");
        expect(input("Default currency").value).toBe("EUR");
        await user.selectOptions(input("Number format"), "1.234,56");
      },
      write: "settings.Service.SaveRegional",
      sent: { dateFormat: "YYYY-MM-DD", defaultCurrency: "EUR", numberFormat: "1.234,56" },
      toast: "Regional settings saved",
    },
    {
      tab: <InvoicesTab />,
      read: "settings.Service.GetInvoiceNumberConfig",
      edit: async (user: UserEvent) => {
        await retype(user, "Next number", " 42 ");
        await user.selectOptions(input("Default payment terms"), "Net 30");
        await user.type(input("Default footer text"), "Thanks!");
        await user.click(input("Lock invoices once sent"));
      },
      write: "settings.Service.SaveInvoiceNumberConfig",
      sent: {
        prefix: "INV-",
        next: 42,
        padding: 4,
        footerText: "Thanks!",
        defaultPaymentDays: 30,
        paymentCode: true,
        lockOnceSent: true,
        creditNotePrefix: "CN-",
        creditNoteNext: 1,
        creditNotePadding: 4,
      },
      toast: "Invoice settings saved",
    },
    {
      tab: <EmailTab />,
      read: "email.Service.GetConfig",
      edit: async (user: UserEvent) => {
        await user.type(input("Host"), "smtp.acme.test");
        await user.selectOptions(input("Encryption"), "tls");
        expect(input("Port").value).toBe("465");
        await user.type(input("From email"), "billing@acme.test");
      },
      write: "email.Service.SaveConfig",
      sent: {
        host: "smtp.acme.test",
        port: 465,
        username: "",
        password: "",
        encryption: "tls",
        fromName: "",
        fromEmail: "billing@acme.test",
        clearPassword: false,
      },
      toast: "Email settings saved",
    },
  ])(
    "$write: reads the group, saves what was edited and reads it again",
    async ({ tab, read, edit, write, sent, toast }) => {
      const { user, argsOf, count } = await open(tab);
      await edit(user);
      await save(user);
      expect(await screen.findByText(toast)).toBeTruthy();
      expect(argsOf(write)).toEqual([[sent]]);
      await waitFor(() => expect(count(read)).toBe(2));
    },
  );
});

describe("invoice numbering", () => {
  it.each([
    ["INV-", "42", "4", "INV-0042"],
    ["A/", "7", "1", "A/7"],
    ["INV-", "42", "11", null],
    ["INV-", "42", "0", null],
    ["INV-", "0", "4", null],
    ["INV-", "1.5", "4", null],
  ])("prefix %s, next %s and padding %s preview %s", async (prefix, next, padding, shown) => {
    const { user } = await open(<InvoicesTab />);
    await retype(user, "Prefix", prefix);
    await retype(user, "Next number", next);
    await retype(user, "Padding (digits)", padding);
    const line = screen.queryByText(/Next invoice will be numbered/);
    expect(line?.textContent ?? null).toBe(shown === null ? null : `Next invoice will be numbered ${shown}`);
  });

  it("refuses numbers that are not whole and sends nothing", async () => {
    const { user, count } = await open(<InvoicesTab />);
    await retype(user, "Padding (digits)", "4.5");
    await save(user);
    expect(await screen.findByText("Next number and padding have to be whole numbers")).toBeTruthy();
    expect(count("settings.Service.SaveInvoiceNumberConfig")).toBe(0);
    expectFieldError("Padding (digits)", "Padding has to be a whole number");
    expect(input("Next number").getAttribute("aria-invalid")).toBeNull();
    expect(document.activeElement).toBe(input("Padding (digits)"));
  });

  it("shows and saves the credit note series beside the invoice series", async () => {
    const numbering = {
      ...storedSettings().invoiceNumber,
      creditNotePrefix: "KR/",
      creditNoteNext: 7,
      creditNotePadding: 3,
    };
    const { user, argsOf, count, stored: backend } = await open(<InvoicesTab />, { invoiceNumber: numbering });
    const group = screen.getByRole("region", { name: "Credit note numbers" });
    expect((within(group).getByLabelText("Credit note prefix") as HTMLInputElement).value).toBe("KR/");
    expect(screen.getByText(/Next credit note will be numbered/).textContent).toBe(
      "Next credit note will be numbered KR/007",
    );
    expect(screen.getByText(/Next invoice will be numbered/).textContent).toBe(
      "Next invoice will be numbered INV-0001",
    );

    await retype(user, "Next credit note number", "x");
    expect(screen.queryByText(/Next credit note will be numbered/)).toBeNull();
    await save(user);
    expect(await screen.findByText("Next number and padding have to be whole numbers")).toBeTruthy();
    expect(count("settings.Service.SaveInvoiceNumberConfig")).toBe(0);
    expectFieldError("Next credit note number", "Next credit note number has to be a whole number");
    expect(input("Next number").getAttribute("aria-invalid")).toBeNull();
    expect(document.activeElement).toBe(input("Next credit note number"));

    await retype(user, "Credit note prefix", "GS-");
    await retype(user, "Next credit note number", "12");
    await retype(user, "Credit note padding (digits)", "5");
    expect(screen.getByText(/Next credit note will be numbered/).textContent).toBe(
      "Next credit note will be numbered GS-00012",
    );
    await save(user);
    expect(await screen.findByText("Invoice settings saved")).toBeTruthy();
    expect(argsOf("settings.Service.SaveInvoiceNumberConfig")).toEqual([
      [{ ...numbering, creditNotePrefix: "GS-", creditNoteNext: 12, creditNotePadding: 5 }],
    ]);
    expect(backend.invoiceNumber).toMatchObject({ prefix: "INV-", next: 1, padding: 4, creditNoteNext: 12 });
  });

  it("offers a stored payment term that is not among the usual ones", async () => {
    const { user, argsOf } = await open(<InvoicesTab />, {
      invoiceNumber: { ...storedSettings().invoiceNumber, defaultPaymentDays: 21 },
    });
    const terms = screen.getByLabelText("Default payment terms") as HTMLSelectElement;
    expect(terms.value).toBe("21");
    expect(terms.options[terms.selectedIndex].textContent).toBe("Net 21");
    await save(user);
    await waitFor(() => expect(argsOf("settings.Service.SaveInvoiceNumberConfig")).toHaveLength(1));
    expect(argsOf("settings.Service.SaveInvoiceNumberConfig")[0][0]).toMatchObject({ defaultPaymentDays: 21 });
  });
});

describe("the invoice settings checkboxes", () => {
  const QR = [
    "paymentCode",
    "Print a payment QR code on invoices in euros",
    "Banking apps scan it to pay: IBAN, amount and reference filled in.",
  ] as const;
  const LOCK = [
    "lockOnceSent",
    "Lock invoices once sent",
    "A sent invoice can then only be corrected by a credit note.",
  ] as const;

  it.each([
    [...QR, true, false],
    [...QR, false, true],
    [...LOCK, false, true],
    [...LOCK, true, false],
  ])(
    "%s: %s stored %s shows as such; a click saves %s, which a fresh visit shows",
    async (field, label, hintText, stored, saved) => {
      const checkbox = () => screen.getByRole("checkbox", { name: label }) as HTMLInputElement;
      const {
        user,
        argsOf,
        stored: backend,
      } = await open(<InvoicesTab />, {
        invoiceNumber: { ...storedSettings().invoiceNumber, [field]: stored },
      });
      expect(checkbox().checked).toBe(stored);
      const hint = document.getElementById(checkbox().getAttribute("aria-describedby")!)!;
      expect(hint.textContent).toBe(hintText);
      await user.click(checkbox());
      await save(user);
      expect(await screen.findByText("Invoice settings saved")).toBeTruthy();
      expect(argsOf("settings.Service.SaveInvoiceNumberConfig")).toEqual([
        [{ ...storedSettings().invoiceNumber, [field]: saved }],
      ]);
      expect(backend.invoiceNumber[field]).toBe(saved);
      // A fresh visit shows what the backend now holds.
      cleanup();
      renderWithProviders(<InvoicesTab />);
      expect(((await screen.findByRole("checkbox", { name: label })) as HTMLInputElement).checked).toBe(saved);
    },
  );
});

describe("email settings", () => {
  const withPassword = { email: { ...storedSettings().email, host: "smtp.acme.test", hasPassword: true } };

  it("refuses a port that is not a whole number and sends nothing", async () => {
    const { user, count } = await open(<EmailTab />);
    await retype(user, "Port", "abc");
    await save(user);
    // Once in the notification and once under the field.
    expect(await screen.findAllByText("Port has to be a whole number")).toHaveLength(2);
    expect(screen.getByText("Usually 587, 465 or 25.")).toBeTruthy();
    expect(count("email.Service.SaveConfig")).toBe(0);
    expectFieldError("Port", "Port has to be a whole number");
  });

  it("keeps the stored password when the field is left empty, and empties a typed one once saving", async () => {
    const { user, argsOf } = await open(<EmailTab />, withPassword);
    expect(input("Password").placeholder).toBe("•••••••• (saved in OS keychain, leave blank to keep)");
    await save(user);
    await user.type(input("Password"), "s3cret");
    await save(user);
    await waitFor(() => expect(argsOf("email.Service.SaveConfig")).toHaveLength(2));
    expect(argsOf("email.Service.SaveConfig").map(([a]) => a)).toMatchObject([
      { password: "", clearPassword: false },
      { password: "s3cret", clearPassword: false },
    ]);
    expect(input("Password").value).toBe("");
  });

  it("clears the saved password when asked, sending no password", async () => {
    const { user, argsOf } = await open(<EmailTab />, withPassword);
    await user.type(input("Password"), "typed");
    await user.click(screen.getByLabelText("Clear the saved password"));
    expect(input("Password").disabled).toBe(true);
    await save(user);
    await waitFor(() => expect(argsOf("email.Service.SaveConfig")).toHaveLength(1));
    expect(argsOf("email.Service.SaveConfig")[0][0]).toMatchObject({ password: "", clearPassword: true });
    // Once the saved password is gone there is nothing left to clear.
    await waitFor(() => expect(screen.queryByLabelText("Clear the saved password")).toBeNull());
    expect(input("Password").placeholder).toBe("SMTP password (saved in OS keychain)");
  });

  it.each([
    [
      "the test is sent",
      {},
      ["email.Service.SaveConfig", "email.Service.TestSend"],
      ["Test email sent", "Check your inbox."],
    ],
    [
      "the test fails",
      {
        "email.Service.TestSend": () => Promise.reject(new BackendError("dial smtp.acme.test:587: connection refused")),
      },
      ["email.Service.SaveConfig", "email.Service.TestSend"],
      ["Test email failed", "Dial smtp.acme.test:587: connection refused"],
    ],
    [
      "the save fails",
      { "email.Service.SaveConfig": () => Promise.reject(new BackendError("from email is required — add it below")) },
      ["email.Service.SaveConfig"],
      ["From email is required", "Add it below"],
    ],
  ])("saves before a test send and reports when %s", async (_, overrides, calls, [title, description]) => {
    const { user, bridge } = await open(<EmailTab />, withPassword, overrides);
    await user.click(screen.getByRole("button", { name: "Save & send test email" }));
    expect(await screen.findByText(title)).toBeTruthy();
    expect(screen.getByText(description)).toBeTruthy();
    expect(bridge.paths().filter((p) => p.startsWith("email.Service.") && p !== "email.Service.GetConfig")).toEqual(
      calls,
    );
  });
});
