// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Route, Routes, useLocation } from "react-router";
import type { CreditNoteDetail, CreditNoteInput, CreditNoteRefundInput, Invoice } from "../../lib/bridge";
import { dismissNotifications } from "../../lib/notify";
import { BackendError, installBridge, type Answers } from "../../test/fakeBridge";
import { creditNoteDetail, invoiceDetail } from "../../test/creditNotes";
import { renderWithProviders } from "../../test/render";
import { CreditNoteEditorScreen } from "./CreditNoteEditorScreen";
import { InvoiceEditorScreen } from "../invoices/InvoiceEditorScreen";

const REGIONAL = { dateFormat: "YYYY-MM-DD", defaultCurrency: "EUR", numberFormat: "1,234.56" };

function backend(overrides: Answers = {}): Answers {
  return {
    "customers.Service.List": () => [],
    "settings.Service.GetRegional": () => REGIONAL,
    "settings.Service.GetInvoiceNumberConfig": () => ({
      prefix: "INV-",
      next: 8,
      padding: 4,
      footerText: "",
      defaultPaymentDays: 14,
      paymentCode: true,
      lockOnceSent: false,
      creditNotePrefix: "CN-",
      creditNoteNext: 1,
      creditNotePadding: 4,
    }),
    "settings.Service.InvoiceReadiness": () => ({ canSend: true, blocking: [], advisory: [] }),
    "invoices.Service.Get": () => invoiceDetail(),
    "creditnotes.Service.ListPage": () => ({ total: 0, creditNotes: [] }),
    "creditnotes.Service.Get": () => creditNoteDetail(),
    ...overrides,
  };
}

function Where() {
  const { pathname, search } = useLocation();
  return <output data-testid="where">{pathname + search}</output>;
}

function open(route: string, overrides: Answers = {}) {
  const bridge = installBridge(backend(overrides));
  const user = userEvent.setup();
  renderWithProviders(
    <>
      <Routes>
        <Route path="/credit-notes/:id" element={<CreditNoteEditorScreen />} />
        <Route path="/invoices/:id" element={<InvoiceEditorScreen />} />
      </Routes>
      <Where />
    </>,
    { route, toaster: true },
  );
  const argsOf = (path: string) => bridge.calls.filter((c) => c.path === path).map((c) => c.args);
  return { bridge, user, argsOf };
}

const where = () => screen.getByTestId("where").textContent;
const descriptions = () =>
  screen.queryAllByLabelText(/^Description, line \d+$/).map((el) => (el as HTMLInputElement).value);
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

afterEach(() => dismissNotifications());

describe("issuing a credit note from an invoice", () => {
  it.each<[Invoice["status"], boolean]>([
    ["draft", false],
    ["sent", true],
    ["overdue", true],
    ["paid", true],
    ["void", false],
  ])("a %s invoice offers it: %s", async (status, offered) => {
    open("/invoices/7", { "invoices.Service.Get": () => invoiceDetail({ status }) });
    await screen.findByRole("heading", { name: "Invoice INV-0007" });
    await waitFor(() => expect(screen.queryByRole("button", { name: "Issue credit note" }) !== null).toBe(offered));
  });

  it("credit in full creates the note with every line and opens the draft", async () => {
    const { user, argsOf } = open("/invoices/7", {
      "creditnotes.Service.Create": () => creditNoteDetail({ id: 44, number: "CN-0044" }),
    });
    await user.click(await screen.findByRole("button", { name: "Issue credit note" }));
    await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Credit in full" }));
    await waitFor(() => expect(where()).toBe("/credit-notes/44"));
    const [[sent]] = argsOf("creditnotes.Service.Create") as [CreditNoteInput][];
    expect(sent).toMatchObject({ invoiceId: 7, full: true, lines: [] });
  });

  it("a partial credit starts with the invoice's lines, and saves only the lines kept, tied to theirs", async () => {
    const { user, argsOf } = open("/invoices/7", {
      "creditnotes.Service.Create": () => creditNoteDetail({ id: 45 }),
    });
    await user.click(await screen.findByRole("button", { name: "Issue credit note" }));
    await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Partial credit" }));
    await waitFor(() => expect(where()).toBe("/credit-notes/new?invoice=7"));
    await waitFor(() => expect(descriptions()).toEqual(["Design work", "Hosting"]));
    expect(screen.getByRole("link", { name: "INV-0007" }).getAttribute("href")).toBe("/invoices/7");
    expect(argsOf("creditnotes.Service.Create")).toEqual([]);

    // Keep only the hosting line, at half its price.
    await user.click(screen.getAllByRole("button", { name: "Remove line" })[0]);
    const price = screen.getByLabelText("Unit price, line 1");
    await user.clear(price);
    await user.type(price, "100");
    await user.type(screen.getByLabelText("Reason"), "Hosting down for half the month");
    await user.click(button("Save draft"));

    await waitFor(() => expect(where()).toBe("/credit-notes/45"));
    const [[sent]] = argsOf("creditnotes.Service.Create") as [CreditNoteInput][];
    expect(sent.full).toBe(false);
    expect(sent.invoiceId).toBe(7);
    expect(sent.reason).toBe("Hosting down for half the month");
    expect(sent.lines).toEqual([
      expect.objectContaining({ invoiceLineId: 71, description: "Hosting", unitPrice: "100", taxRatePercent: "10" }),
    ]);
  });

  it("shows the backend's refusal and stays on the new draft", async () => {
    const { user } = open("/credit-notes/new?invoice=7", {
      "creditnotes.Service.Create": () => {
        throw new BackendError("The credit can't be more than invoice INV-0007 charged (EUR 330.00).", "invalid");
      },
    });
    await waitFor(() => expect(descriptions()).toEqual(["Design work", "Hosting"]));
    await user.click(button("Save draft"));
    expect(await screen.findByText(/The credit can't be more than invoice INV-0007 charged/)).toBeTruthy();
    expect(where()).toBe("/credit-notes/new?invoice=7");
    expect(descriptions()).toEqual(["Design work", "Hosting"]);
  });

  it("without an invoice there is nothing to start from", async () => {
    open("/credit-notes/new");
    expect((await screen.findByRole("alert")).textContent).toMatch(/started from its invoice/);
  });

  it("the invoice lists its credit notes and what they credited and refunded", async () => {
    open("/invoices/7", {
      "invoices.Service.Get": () =>
        invoiceDetail({ status: "paid", amountCredited: "110", amountRefunded: "40", balance: "-70" }),
      "creditnotes.Service.ListPage": (filter) => {
        expect(filter.invoiceId).toBe(7);
        return { total: 1, creditNotes: [creditNoteDetail({ status: "issued" }).creditNote] };
      },
    });
    const card = await screen.findByRole("region", { name: "Credit notes" });
    await waitFor(() => expect(within(card).getByRole("link", { name: "CN-0001" })).toBeTruthy());
    expect(within(card).getByRole("link", { name: "CN-0001" }).getAttribute("href")).toBe("/credit-notes/31");
    expect(within(card).getByText("ISSUED")).toBeTruthy();
    expect(card.querySelector('[data-field="credited"]')!.textContent).toBe("EUR 110.00");
    expect(card.querySelector('[data-field="refunded"]')!.textContent).toBe("EUR 40.00");
  });
});

describe("a stored credit note", () => {
  it("issued, is read-only and says so", async () => {
    open("/credit-notes/31", {
      "creditnotes.Service.Get": () => creditNoteDetail({ status: "issued", issuedAt: "2026-04-20T10:00:00Z" }),
    });
    await screen.findByRole("heading", { name: "Credit note CN-0001" });
    expect(screen.getByText("Issued credit notes are final.")).toBeTruthy();
    // Every field sits in the form's disabled fieldset, which the window honours for each control.
    for (const label of ["Description, line 1", "Unit price, line 1", "Reason", "Issue date *"]) {
      expect(screen.getByLabelText(label).closest("fieldset")?.disabled).toBe(true);
    }
    for (const name of ["Save draft", "Issue", "Delete"]) expect(screen.queryByRole("button", { name })).toBeNull();
  });

  it("asks before issuing, and issues what the form holds only once confirmed", async () => {
    let stored = creditNoteDetail();
    const { user, bridge } = open("/credit-notes/31", {
      "creditnotes.Service.Get": () => stored,
      "creditnotes.Service.Update": (_id, input) => {
        stored = { ...stored, creditNote: { ...stored.creditNote, reason: input.reason } };
        return stored;
      },
      "creditnotes.Service.Issue": () => {
        stored = { ...stored, creditNote: { ...stored.creditNote, status: "issued" } };
        return stored;
      },
    });
    await screen.findByRole("heading", { name: "Credit note CN-0001" });
    await user.click(button("Issue"));
    let ask = await screen.findByRole("alertdialog");
    expect(within(ask).getByText("Issue credit note CN-0001?")).toBeTruthy();
    expect(within(ask).getByText("It cannot be changed or deleted afterwards.")).toBeTruthy();
    await user.click(within(ask).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(bridge.paths()).not.toContain("creditnotes.Service.Issue");

    await user.clear(screen.getByLabelText("Reason"));
    await user.type(screen.getByLabelText("Reason"), "Wrong rate");
    await user.click(button("Issue"));
    ask = await screen.findByRole("alertdialog");
    await user.click(within(ask).getByRole("button", { name: "Issue credit note" }));
    expect(await screen.findByText("Issued credit notes are final.")).toBeTruthy();
    const writes = bridge
      .paths()
      .filter((p) => p === "creditnotes.Service.Update" || p === "creditnotes.Service.Issue");
    expect(writes).toEqual(["creditnotes.Service.Update", "creditnotes.Service.Issue"]);
    expect(stored.creditNote.reason).toBe("Wrong rate");
    // One write to the user: the save before the issue is part of it.
    expect(await screen.findByText("Credit note CN-0001 issued")).toBeTruthy();
    expect(screen.queryByText("Credit note CN-0001 saved")).toBeNull();
  });

  it("a draft is deleted after asking, and the invoice opens again", async () => {
    const { user, argsOf } = open("/credit-notes/31", { "creditnotes.Service.Delete": () => undefined });
    await screen.findByRole("heading", { name: "Credit note CN-0001" });
    await user.click(button("Delete"));
    await user.click(
      within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete credit note" }),
    );
    await waitFor(() => expect(where()).toBe("/invoices/7"));
    expect(argsOf("creditnotes.Service.Delete")).toEqual([[31]]);
  });
});

describe("the credit note's documents", () => {
  it("saves its PDF where the user chose and says where", async () => {
    const { user, argsOf } = open("/credit-notes/31", {
      "main.App.SaveCreditNotePDF": () => "/home/me/CN-0001.pdf",
    });
    await screen.findByRole("heading", { name: "Credit note CN-0001" });
    await user.click(button("Save PDF"));
    expect(await screen.findByText("/home/me/CN-0001.pdf")).toBeTruthy();
    expect(argsOf("main.App.SaveCreditNotePDF")).toEqual([[31]]);
  });

  it("opens its PDF, and says why when it cannot", async () => {
    const { user, argsOf } = open("/credit-notes/31", {
      "main.App.OpenCreditNotePDF": () => {
        throw new BackendError("render credit note PDF: the logo file is missing");
      },
    });
    await screen.findByRole("heading", { name: "Credit note CN-0001" });
    await user.click(button("Open PDF"));
    expect(await screen.findByText(/the logo file is missing/)).toBeTruthy();
    expect(argsOf("main.App.OpenCreditNotePDF")).toEqual([[31]]);
  });

  it.each<["draft" | "issued", boolean]>([
    ["draft", false],
    ["issued", true],
  ])("a %s note's e-invoice can be saved: %s", async (status, allowed) => {
    const { user, argsOf } = open("/credit-notes/31", {
      "creditnotes.Service.Get": () => creditNoteDetail({ status }),
      "settings.Service.GetEinvoice": () => ({
        defaultFormat: "xrechnung-ubl",
        contactName: "",
        contactPhone: "",
        contactEmail: "",
        endpointScheme: "",
        endpointId: "",
      }),
      "einvoice.Service.CheckCreditNote": (_id, format) =>
        format === "xrechnung-ubl"
          ? {
              format,
              formatLabel: "XRechnung (UBL)",
              problems: [{ where: "customer", message: "Add the buyer reference." }],
            }
          : { format, formatLabel: "Factur-X PDF", problems: [] },
      "main.App.SaveCreditNoteEInvoice": () => "/home/me/CN-0001.pdf",
    });
    await screen.findByRole("heading", { name: "Credit note CN-0001" });
    expect(button("Save e-invoice").disabled).toBe(!allowed);
    if (!allowed) return;
    await user.click(button("Save e-invoice"));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByRole("heading", { name: "E-invoice for CN-0001" })).toBeTruthy();
    expect(await within(dialog).findByText("Add the buyer reference.")).toBeTruthy();
    const exportButton = within(dialog).getByRole("button", { name: "Export e-invoice…" }) as HTMLButtonElement;
    expect(exportButton.disabled).toBe(true);

    await user.selectOptions(within(dialog).getByLabelText("Format"), "Factur-X PDF");
    expect(await within(dialog).findByText(/nothing is missing/)).toBeTruthy();
    await user.click(exportButton);
    expect(await screen.findByText("E-invoice saved")).toBeTruthy();
    expect(screen.getByText("/home/me/CN-0001.pdf")).toBeTruthy();
    expect(argsOf("einvoice.Service.CheckCreditNote")).toEqual([
      [31, "xrechnung-ubl"],
      [31, "facturx"],
    ]);
    expect(argsOf("main.App.SaveCreditNoteEInvoice")).toEqual([[31, "facturx"]]);
    expect([argsOf("einvoice.Service.Check"), argsOf("main.App.SaveEInvoice")]).toEqual([[], []]);
  });

  it.each<["draft" | "issued", boolean]>([
    ["draft", false],
    ["issued", true],
  ])("a %s note can be e-mailed: %s", async (status, allowed) => {
    const { user, argsOf } = open("/credit-notes/31", {
      "creditnotes.Service.Get": () => creditNoteDetail({ status }),
      "email.Service.SendCreditNote": () => undefined,
    });
    await screen.findByRole("heading", { name: "Credit note CN-0001" });
    expect(button("Email").disabled).toBe(!allowed);
    if (!allowed) return;
    await user.click(button("Email"));
    const dialog = await screen.findByRole("dialog");
    expect((within(dialog).getByLabelText("To *") as HTMLInputElement).value).toBe("billing@acme.test");
    await user.click(within(dialog).getByRole("button", { name: "Send" }));
    expect(await screen.findByText("Credit note sent")).toBeTruthy();
    expect(argsOf("email.Service.SendCreditNote")).toEqual([
      [
        {
          creditNoteId: 31,
          to: "billing@acme.test",
          cc: "",
          subject: "Credit note CN-0001",
          bodyText: expect.stringContaining("credit note CN-0001 for invoice INV-0007"),
        },
      ],
    ]);
  });
});

describe("refunds", () => {
  const issued = (over: Partial<CreditNoteDetail> = {}) => ({
    ...creditNoteDetail({ status: "issued", issuedAt: "2026-04-20T10:00:00Z" }),
    ...over,
  });

  it("records what is owed on an overpaid invoice and lists it, with removal", async () => {
    let stored = issued();
    let balance = "-110";
    const { user, argsOf } = open("/credit-notes/31", {
      "invoices.Service.Get": () => invoiceDetail({ status: "paid", balance, amountPaid: "330" }),
      "creditnotes.Service.Get": () => stored,
      "creditnotes.Service.RecordRefund": (_id, input) => {
        const refund = {
          id: 5,
          creditNoteId: 31,
          refundDate: input.refundDate,
          amount: input.amount,
          method: input.method,
          reference: null,
          notes: null,
        };
        stored = { ...stored, refunds: [refund] };
        balance = "0";
        return stored;
      },
      "creditnotes.Service.DeleteRefund": () => {
        stored = { ...stored, refunds: [] };
        balance = "-110";
        return stored;
      },
    });
    const card = await screen.findByRole("region", { name: "Refunds" });
    await waitFor(() =>
      expect(within(card).getByRole("button", { name: "Record refund" }).hasAttribute("disabled")).toBe(false),
    );
    await user.click(within(card).getByRole("button", { name: "Record refund" }));
    const dialog = await screen.findByRole("dialog");
    expect((within(dialog).getByLabelText("Amount *") as HTMLInputElement).value).toBe("110.00");
    await user.clear(within(dialog).getByLabelText("Refund date *"));
    await user.type(within(dialog).getByLabelText("Refund date *"), "2026-04-25");
    await user.selectOptions(within(dialog).getByLabelText("Method"), "Bank transfer");
    await user.type(within(dialog).getByLabelText("Reference"), " RF-0042 ");
    await user.type(within(dialog).getByLabelText("Notes"), "Paid back the surplus");
    await user.click(within(dialog).getByRole("button", { name: "Record refund" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const [[id, sent]] = argsOf("creditnotes.Service.RecordRefund") as [number, CreditNoteRefundInput][];
    expect(id).toBe(31);
    expect(sent).toEqual({
      refundDate: "2026-04-25",
      amount: "110.00",
      method: "Bank transfer",
      reference: "RF-0042",
      notes: "Paid back the surplus",
    });
    const row = await within(card).findByText("Bank transfer");
    expect(row.closest("li")!.textContent).toContain("EUR 110.00");
    await waitFor(() =>
      expect(within(card).getByRole("button", { name: "Record refund" }).hasAttribute("disabled")).toBe(true),
    );

    await user.click(within(card).getByRole("button", { name: "Remove refund" }));
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Remove refund" }));
    expect(await within(card).findByText("No refunds recorded.")).toBeTruthy();
    expect(argsOf("creditnotes.Service.DeleteRefund")).toEqual([[5]]);
  });

  it("shows the backend's refusal in the dialog's place and keeps what was typed", async () => {
    const { user } = open("/credit-notes/31", {
      "invoices.Service.Get": () => invoiceDetail({ status: "paid", balance: "-110" }),
      "creditnotes.Service.Get": () => issued(),
      "creditnotes.Service.RecordRefund": () => {
        throw new BackendError(
          "the refund can't be more than the EUR 110.00 of credit note CN-0001 not yet refunded",
          "invalid",
        );
      },
    });
    const card = await screen.findByRole("region", { name: "Refunds" });
    await waitFor(() =>
      expect(within(card).getByRole("button", { name: "Record refund" }).hasAttribute("disabled")).toBe(false),
    );
    await user.click(within(card).getByRole("button", { name: "Record refund" }));
    const dialog = await screen.findByRole("dialog");
    const amount = within(dialog).getByLabelText("Amount *");
    await user.clear(amount);
    await user.type(amount, "120");
    await user.click(within(dialog).getByRole("button", { name: "Record refund" }));
    expect(await screen.findByText(/not yet refunded/)).toBeTruthy();
    expect((within(screen.getByRole("dialog")).getByLabelText("Amount *") as HTMLInputElement).value).toBe("120");
  });

  it("a credit note of an invoice that owes nothing back offers no refund", async () => {
    open("/credit-notes/31", {
      "invoices.Service.Get": () => invoiceDetail({ status: "sent", balance: "220" }),
      "creditnotes.Service.Get": () => issued(),
    });
    const card = await screen.findByRole("region", { name: "Refunds" });
    expect(within(card).getByRole("button", { name: "Record refund" }).hasAttribute("disabled")).toBe(true);
  });
});
