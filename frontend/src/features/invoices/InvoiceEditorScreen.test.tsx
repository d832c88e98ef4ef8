// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useQuery } from "@tanstack/react-query";
import { Route, Routes, useLocation } from "react-router";
import type { Invoice, InvoiceDetail, InvoiceInput, InvoiceNumberConfig, Line, Payment } from "../../lib/bridge";
import { today, todayPlus } from "../../lib/dates";
import { dismissNotifications } from "../../lib/notify";
import { queries } from "../../lib/queries";
import { BackendError, installBridge, type Answers } from "../../test/fakeBridge";
import { customer } from "../../test/customers";
import { renderWithProviders } from "../../test/render";
import { InvoiceEditorScreen } from "./InvoiceEditorScreen";
import { noEInvoiceData, noEInvoiceTexts } from "./invoiceForm";

const CUSTOMERS = [
  customer({ id: 1, name: "Acme Ltd", email: "billing@acme.test", defaultCurrencyCode: "USD", paymentTermsDays: 30 }),
  customer({ id: 2, name: "Globex", defaultCurrencyCode: "EUR", paymentTermsDays: 7, buyerReference: "991-GLOBEX" }),
  customer({ id: 3, name: "Initech", isArchived: true }),
];

function storedInvoice(over: Partial<Invoice> = {}): Invoice {
  return {
    id: 7,
    number: "INV-0007",
    customerId: 1,
    customerName: "Acme Ltd",
    customerEmail: "billing@acme.test",
    customerBillingAddress: "",
    issueDate: "2026-04-01",
    dueDate: "2026-05-01",
    currencyCode: "USD",
    status: "sent",
    subtotal: "100",
    taxTotal: "15",
    total: "115",
    amountPaid: "0",
    amountCredited: "0",
    amountRefunded: "0",
    balance: "115",
    notes: null,
    footerOverride: null,
    ...noEInvoiceTexts(),
    ...over,
  };
}

const storedLine: Line = {
  id: 70,
  invoiceId: 7,
  description: "Consulting",
  quantity: "1",
  unitPrice: "100",
  discountPercent: "0",
  taxLabel: "VAT",
  taxRatePercent: "15",
  lineSubtotal: "100",
  lineTax: "15",
  lineTotal: "115",
  unitCode: "C62",
  vatCategory: "",
};

const payment: Payment = {
  id: 90,
  invoiceId: 7,
  paymentDate: "2026-04-10",
  amount: "15",
  method: "Card",
  reference: null,
  notes: null,
};

function detailOf(invoice: Invoice, payments: Payment[] = []): InvoiceDetail {
  return { invoice, lines: [storedLine], payments, vatExemptions: [] };
}

/** The detail the backend returns for a create or update input. */
function echo(input: InvoiceInput, over: Partial<Invoice> = {}): InvoiceDetail {
  return {
    invoice: storedInvoice({
      id: 12,
      number: "INV-0012",
      customerId: input.customerId,
      issueDate: input.issueDate,
      dueDate: input.dueDate,
      currencyCode: input.currencyCode,
      status: input.status as Invoice["status"],
      ...over,
    }),
    lines: [],
    payments: [],
    vatExemptions: input.vatExemptions,
  };
}

const NUMBERING: InvoiceNumberConfig = {
  prefix: "INV-",
  next: 12,
  padding: 4,
  footerText: "",
  defaultPaymentDays: 14,
  paymentCode: true,
  lockOnceSent: false,
  creditNotePrefix: "CN-",
  creditNoteNext: 1,
  creditNotePadding: 4,
};

function backend(overrides: Answers = {}): Answers {
  return {
    "customers.Service.List": () => CUSTOMERS,
    "settings.Service.GetRegional": () => ({
      dateFormat: "YYYY-MM-DD",
      defaultCurrency: "gbp",
      numberFormat: "1,234.56",
    }),
    "settings.Service.GetInvoiceNumberConfig": () => NUMBERING,
    "settings.Service.InvoiceReadiness": () => ({ canSend: true, blocking: [], advisory: [] }),
    "invoices.Service.List": () => [],
    "invoices.Service.Get": () => detailOf(storedInvoice()),
    "invoices.Service.Create": (input) => echo(input as InvoiceInput),
    "invoices.Service.Update": (_id, input) => echo(input as InvoiceInput, { id: 7, number: "INV-0007" }),
    "invoices.Service.MarkOverdue": () => 1,
    ...overrides,
  };
}

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

/** An invoice list elsewhere on the page, so list refreshes show up as calls. */
function ListProbe() {
  useQuery(queries.invoices({ status: "", customerId: 0, search: "" }));
  return null;
}

function open(route: string, overrides: Answers = {}) {
  const bridge = installBridge(backend(overrides));
  const user = userEvent.setup();
  renderWithProviders(
    <>
      <Routes>
        <Route path="/invoices/:id" element={<InvoiceEditorScreen />} />
        <Route path="/invoices" element={<p>The invoice list</p>} />
      </Routes>
      <Where />
      <ListProbe />
    </>,
    { route, toaster: true },
  );
  const argsOf = (path: string) => bridge.calls.filter((c) => c.path === path).map((c) => c.args);
  return { bridge, user, argsOf };
}

const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const setDate = (label: string, value: string) => fireEvent.change(input(label), { target: { value } });

async function newInvoiceReady() {
  await screen.findByRole("option", { name: "Acme Ltd" });
  await waitFor(() => expect(input("Currency *").value).toBe("GBP"));
}

async function storedInvoiceReady() {
  await screen.findByRole("heading", { name: "Invoice INV-0007" });
}

afterEach(() => {
  vi.useRealTimers();
  // Notifications live in one store for the whole page: none may leak into the next test.
  dismissNotifications();
});

describe("new invoice defaults", () => {
  it("fills the due date from the terms until the user sets it, and the currency from the customer", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 4, 7, 9, 30));
    const { user } = open("/invoices/new");
    await newInvoiceReady();
    expect(input("Issue date *").value).toBe("2026-05-07");
    // The default payment terms, 14 days, from today.
    await waitFor(() => expect(input("Due date *").value).toBe("2026-05-21"));
    // Archived customers are not offered for a new invoice.
    expect(screen.queryByRole("option", { name: /Initech/ })).toBeNull();

    setDate("Issue date *", "2026-05-10");
    expect(input("Due date *").value).toBe("2026-05-24");
    setDate("Issue date *", "2026-05-07");

    await user.clear(input("Currency *"));
    await user.type(input("Currency *"), "chf");
    expect(input("Currency *").value).toBe("CHF");
    await user.selectOptions(screen.getByLabelText("Customer *"), "Acme Ltd");
    expect(input("Currency *").value).toBe("USD");
    expect(input("Due date *").value).toBe("2026-06-06");

    setDate("Due date *", "2026-07-01");
    await user.selectOptions(screen.getByLabelText("Customer *"), "Globex");
    expect(input("Currency *").value).toBe("EUR");
    setDate("Issue date *", "2026-05-20");
    expect(input("Due date *").value).toBe("2026-07-01");
  });

  it("starts the buyer reference from the chosen customer's, still open to editing", async () => {
    const { user, argsOf } = open("/invoices/new");
    await newInvoiceReady();
    await user.selectOptions(screen.getByLabelText("Customer *"), "Globex");
    await user.click(button("References and delivery"));
    expect(input("Buyer reference").value).toBe("991-GLOBEX");
    await user.selectOptions(screen.getByLabelText("Customer *"), "Acme Ltd");
    expect(input("Buyer reference").value).toBe("");
    await user.selectOptions(screen.getByLabelText("Customer *"), "Globex");
    await user.type(input("Buyer reference"), "-7");
    await user.type(input("Description, line 1"), "Support");
    await user.click(button("Save as Draft"));
    expect(await screen.findByText("Invoice INV-0012 created")).toBeTruthy();
    expect((argsOf("invoices.Service.Create")[0][0] as InvoiceInput).buyerReference).toBe("991-GLOBEX-7");
  });

  it("keeps the chosen customer's terms when the default terms arrive after the choice", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 4, 7, 9, 30));
    let release: () => void = () => {};
    const numbering = new Promise<void>((resolve) => (release = resolve));
    const { user } = open("/invoices/new", {
      "settings.Service.GetInvoiceNumberConfig": async () => {
        await numbering;
        return NUMBERING;
      },
    });
    await newInvoiceReady();
    await user.selectOptions(screen.getByLabelText("Customer *"), "Acme Ltd");
    expect(input("Due date *").value).toBe("2026-06-06");
    // The settings land and their effects run.
    await act(async () => {
      release();
      await new Promise((resolve) => setTimeout(resolve, 100));
    });
    expect(input("Due date *").value).toBe("2026-06-06");
  });

  it("shows the preview of a single blank line with its note", async () => {
    open("/invoices/new");
    await newInvoiceReady();
    expect(screen.getByText("Number is assigned on save.")).toBeTruthy();
    expect(screen.getByText("Preview. Final totals are worked out on save")).toBeTruthy();
    expect(input("Quantity, line 1").value).toBe("1");
    expect(screen.queryByRole("button", { name: "Save changes" })).toBeNull();
  });
});

describe("saving a new invoice", () => {
  it.each([
    ["Save as Draft", "draft"],
    ["Save & mark Sent", "sent"],
  ])("%s sends the form with numbers trimmed and an empty quantity as 0", async (label, status) => {
    const { user, argsOf } = open("/invoices/new");
    await newInvoiceReady();
    await user.selectOptions(screen.getByLabelText("Customer *"), "Acme Ltd");
    await user.type(input("Description, line 1"), "Design work");
    await user.clear(input("Quantity, line 1"));
    await user.clear(input("Unit price, line 1"));
    await user.type(input("Unit price, line 1"), " 12.50 ");
    await user.type(input("Tax label, line 1"), "VAT 20%");
    await user.clear(input("Tax %, line 1"));
    await user.type(input("Tax %, line 1"), "20");
    await user.type(screen.getByLabelText("Notes (visible on invoice)"), "Thanks!");
    await user.click(button(label));

    expect(await screen.findByText("Invoice INV-0012 created")).toBeTruthy();
    expect(argsOf("invoices.Service.Create")).toEqual([
      [
        {
          customerId: 1,
          issueDate: today(),
          dueDate: todayPlus(30),
          currencyCode: "USD",
          status,
          notes: "Thanks!",
          footerOverride: "",
          lines: [
            {
              description: "Design work",
              quantity: "0",
              unitPrice: "12.50",
              discountPercent: "0",
              taxLabel: "VAT 20%",
              taxRatePercent: "20",
              unitCode: "C62",
              vatCategory: "",
            },
          ],
          ...noEInvoiceData(),
        },
      ],
    ]);
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/invoices/12"));
  });

  it("sends the e-invoice details, a line's unit and category, and the reason its category needs", async () => {
    const { user, argsOf } = open("/invoices/new");
    await newInvoiceReady();
    await user.selectOptions(screen.getByLabelText("Customer *"), "Globex");
    await user.type(input("Description, line 1"), "Installation");
    expect(screen.queryByLabelText("Buyer reference")).toBeNull();
    await user.click(button("References and delivery"));
    await user.clear(input("Buyer reference"));
    await user.type(input("Buyer reference"), " 04011000-12345-34 ");
    await user.type(input("Order reference"), "PO-77");
    await user.selectOptions(screen.getByLabelText("Delivered"), "Over a period");
    setDate("From", "2026-03-01");
    setDate("To", "2026-03-31");
    // The invoice is in EUR, the business's own currency GBP.
    await user.type(input("VAT currency"), "gbp");
    await user.type(input("Exchange rate"), "0.8612");

    expect(screen.queryByLabelText("Unit, line 1")).toBeNull();
    await user.click(button("Unit and VAT category, line 1"));
    await user.selectOptions(screen.getByLabelText("Unit, line 1"), "hour");
    await user.selectOptions(screen.getByLabelText("VAT category, line 1"), "Reverse charge (AE)");
    expect(button("Unit and VAT category, line 1: hour · AE")).toBeTruthy();
    const reasons = screen.getByRole("region", { name: "Exemption reasons" });
    await user.selectOptions(within(reasons).getByLabelText("Reason code, Reverse charge"), "VATEX-EU-AE");
    await user.click(button("Save as Draft"));

    expect(await screen.findByText("Invoice INV-0012 created")).toBeTruthy();
    const [sent] = argsOf("invoices.Service.Create")[0] as [InvoiceInput];
    expect(sent.lines.map((l) => [l.unitCode, l.vatCategory])).toEqual([["HUR", "AE"]]);
    expect({ ...sent, lines: undefined, issueDate: undefined, dueDate: undefined }).toEqual({
      customerId: 2,
      currencyCode: "EUR",
      status: "draft",
      notes: "",
      footerOverride: "",
      buyerReference: "04011000-12345-34",
      orderReference: "PO-77",
      deliveryDate: "",
      periodStart: "2026-03-01",
      periodEnd: "2026-03-31",
      taxCurrencyCode: "GBP",
      taxExchangeRate: "0.8612",
      vatExemptions: [{ category: "AE", reasonCode: "VATEX-EU-AE", reasonText: "" }],
    });
  });

  it("refuses a service period that ends before it starts, and a VAT currency or exchange rate it cannot read", async () => {
    const { user, bridge } = open("/invoices/new");
    await newInvoiceReady();
    await user.selectOptions(screen.getByLabelText("Customer *"), "Globex");
    await user.type(input("Description, line 1"), "Installation");
    await user.click(button("References and delivery"));
    await user.selectOptions(screen.getByLabelText("Delivered"), "Over a period");
    setDate("From", "2026-03-31");
    setDate("To", "2026-03-01");
    await user.type(input("VAT currency"), "GB");
    await user.type(input("Exchange rate"), "0,86");
    await user.click(button("Save as Draft"));
    expect(await screen.findByText("The period cannot end before it starts")).toBeTruthy();
    expect(screen.getByText("Use a 3-letter ISO code (e.g. EUR)")).toBeTruthy();
    expect(screen.getByText("The exchange rate must be a plain number above 0 (e.g. 0.9215)")).toBeTruthy();
    expect(bridge.paths()).not.toContain("invoices.Service.Create");
  });

  it("names the first faulty line in a toast and under the table, and sends nothing", async () => {
    const { user, bridge } = open("/invoices/new");
    await newInvoiceReady();
    await user.selectOptions(screen.getByLabelText("Customer *"), "Acme Ltd");
    await user.type(input("Description, line 1"), "Design work");
    await user.click(button("Add line"));
    await user.clear(input("Tax %, line 2"));
    await user.type(input("Tax %, line 2"), "7.12345");
    await user.click(button("Save as Draft"));

    expect(await screen.findByText("Fix line item errors before saving")).toBeTruthy();
    expect(screen.getByText("Line 2: A description is required for every line item.")).toBeTruthy();
    expect(
      screen.getByText("Line 2: A description is required for every line item. Fix the highlighted field above."),
    ).toBeTruthy();
    expect(input("Description, line 2").getAttribute("aria-invalid")).toBe("true");
    expect(input("Tax %, line 2").getAttribute("aria-invalid")).toBe("true");
    expect(input("Description, line 1").getAttribute("aria-invalid")).toBeNull();

    // Fixing a field updates the text at once; the next fault is named.
    await user.type(input("Description, line 2"), "Hosting");
    expect(
      await screen.findByText("Line 2: Tax rate must be a number between 0 and 100. Fix the highlighted field above."),
    ).toBeTruthy();
    await user.click(screen.getAllByRole("button", { name: "Remove line" })[1]);
    expect(screen.queryByText(/Fix the highlighted field above/)).toBeNull();
    await user.click(button("Remove line"));
    expect(screen.getByText("No lines yet. Use “Add line” above.")).toBeTruthy();
    expect(bridge.paths()).not.toContain("invoices.Service.Create");
  });

  it("marks header fields and says so when only they are wrong", async () => {
    const { user, bridge } = open("/invoices/new");
    await newInvoiceReady();
    await user.type(input("Description, line 1"), "Design work");
    setDate("Due date *", "2026-01-01");
    setDate("Issue date *", "2026-02-01");
    await user.clear(input("Currency *"));
    await user.click(button("Save & mark Sent"));
    expect(await screen.findByText("Fix the highlighted fields before saving")).toBeTruthy();
    expect(screen.getByText("A customer is required")).toBeTruthy();
    expect(screen.getByText("Due date cannot be before the issue date")).toBeTruthy();
    expect(screen.getByText("A currency code is required")).toBeTruthy();
    expect(bridge.paths()).not.toContain("invoices.Service.Create");
  });

  it("refuses a description, notes or footer longer than the backend keeps, and sends nothing", async () => {
    const { user, bridge } = open("/invoices/new");
    await newInvoiceReady();
    await user.selectOptions(screen.getByLabelText("Customer *"), "Acme Ltd");
    // 2,000 letters outside the basic plane are 4,000 UTF-16 units, and still within the limit.
    await user.click(input("Description, line 1"));
    await user.paste("😀".repeat(2000));
    await user.click(button("Add line"));
    await user.click(input("Description, line 2"));
    await user.paste("é".repeat(2001));
    await user.click(screen.getByLabelText("Footer override"));
    await user.paste("x".repeat(10001));
    await user.click(button("Save as Draft"));

    expect(await screen.findByText("Fix line item errors before saving")).toBeTruthy();
    expect(
      screen.getByText("Line 2: Description is longer than 2000 characters. Fix the highlighted field above."),
    ).toBeTruthy();
    expect(input("Description, line 1").getAttribute("aria-invalid")).toBeNull();
    expect(input("Description, line 2").getAttribute("aria-invalid")).toBe("true");
    expect(screen.getByText("Footer override is longer than 10000 characters")).toBeTruthy();
    // Nothing typed is cut off: the user decides what to remove.
    expect([...input("Description, line 2").value]).toHaveLength(2001);
    expect(bridge.paths()).not.toContain("invoices.Service.Create");
  });

  it("leaves the form as typed when the backend refuses", async () => {
    const { user } = open("/invoices/new", {
      "invoices.Service.Create": () => {
        throw new BackendError('invoice numbering is misconfigured (next number "x") — fix it in Settings → Invoices');
      },
    });
    await newInvoiceReady();
    await user.selectOptions(screen.getByLabelText("Customer *"), "Acme Ltd");
    await user.type(input("Description, line 1"), "Design work");
    await user.click(button("Save as Draft"));
    expect(await screen.findByText('Invoice numbering is misconfigured (next number "x")')).toBeTruthy();
    expect(screen.getByText("Fix it in Settings → Invoices")).toBeTruthy();
    expect(input("Description, line 1").value).toBe("Design work");
    expect(button("Save as Draft").disabled).toBe(false);
    expect(screen.getByTestId("where").textContent).toBe("/invoices/new");
  });
});

describe("the overdue nudge", () => {
  const yesterday = () => todayPlus(-1);
  it.each([
    ["a sent invoice created past its due date", "/invoices/new", "sent", yesterday, true],
    ["a sent invoice saved past its due date", "/invoices/7", "sent", yesterday, true],
    ["a sent invoice due today", "/invoices/new", "sent", today, false],
    ["a draft past its due date", "/invoices/new", "draft", yesterday, false],
  ])("%s: nudged %s", async (_, route, status, due, nudged) => {
    const events: string[] = [];
    const returned = (i: unknown, over: Partial<Invoice> = {}) =>
      echo(i as InvoiceInput, { status: status as Invoice["status"], dueDate: due(), ...over });
    const { user, bridge } = open(route, {
      "invoices.Service.Create": (i) => returned(i),
      "invoices.Service.Update": (_id, i) => returned(i, { id: 7, number: "INV-0007" }),
      "invoices.Service.MarkOverdue": async () => {
        await new Promise((r) => setTimeout(r, 30));
        events.push("sweep finished");
        return 1;
      },
      "invoices.Service.List": () => {
        events.push("list read");
        return [];
      },
    });
    if (route === "/invoices/new") {
      await newInvoiceReady();
      await user.selectOptions(screen.getByLabelText("Customer *"), "Acme Ltd");
      await user.type(input("Description, line 1"), "Design work");
      await user.click(button("Save as Draft"));
    } else {
      await storedInvoiceReady();
      await user.click(button("Save changes"));
    }
    await screen.findByText(/Invoice INV-00\d\d (created|saved)/);
    await waitFor(() => expect(events.filter((e) => e === "list read")).toHaveLength(2));
    expect(events).toEqual(nudged ? ["list read", "sweep finished", "list read"] : ["list read", "list read"]);
    expect(bridge.paths().includes("invoices.Service.MarkOverdue")).toBe(nudged);
  });

  it("still refreshes and reports success when the sweep fails", async () => {
    const { user, bridge } = open("/invoices/7", {
      "invoices.Service.Update": (_id, i) =>
        echo(i as InvoiceInput, { id: 7, number: "INV-0007", dueDate: "2020-01-01" }),
      "invoices.Service.MarkOverdue": () => {
        throw new BackendError("begin tx: database is locked");
      },
    });
    await storedInvoiceReady();
    await user.click(button("Save changes"));
    expect(await screen.findByText("Invoice INV-0007 saved")).toBeTruthy();
    await waitFor(() => expect(bridge.paths().filter((p) => p === "invoices.Service.List")).toHaveLength(2));
    expect(screen.queryByText("Begin tx: database is locked")).toBeNull();
  });
});

describe("a stored invoice", () => {
  it("shows stored totals until a field changes, then the preview with its note", async () => {
    // Stored figures that differ from what the lines give, so the source shows.
    const { user } = open("/invoices/7", {
      "invoices.Service.Get": () =>
        detailOf(
          storedInvoice({ subtotal: "100", taxTotal: "15", total: "115.01", amountPaid: "15", balance: "100.01" }),
          [payment],
        ),
    });
    await storedInvoiceReady();
    const figure = (label: string) => document.querySelector(`[data-field="${label}"]`)!.textContent;
    expect([figure("Subtotal"), figure("Tax"), figure("Total"), figure("Paid"), figure("Balance")]).toEqual([
      "USD 100.00",
      "USD 15.00",
      "USD 115.01",
      "USD 15.00",
      "USD 100.01",
    ]);
    expect(screen.queryByText("Preview. Final totals are worked out on save")).toBeNull();

    await user.clear(input("Quantity, line 1"));
    await user.type(input("Quantity, line 1"), "3");
    await user.clear(input("Unit price, line 1"));
    await user.type(input("Unit price, line 1"), "19.99");
    await user.clear(input("Discount %, line 1"));
    await user.type(input("Discount %, line 1"), "10");
    expect([figure("Subtotal"), figure("Tax"), figure("Total"), figure("Balance")]).toEqual([
      "USD 53.97",
      "USD 8.10",
      "USD 62.07",
      "USD 100.01",
    ]);
    expect(document.querySelector('[data-field="line-total"]')!.textContent).toBe("62.07");
    expect(screen.getByText("Preview. Final totals are worked out on save")).toBeTruthy();

    // With payments recorded the currency is fixed and the invoice cannot be voided.
    expect(input("Currency *").readOnly).toBe(true);
    expect(screen.getByText("Fixed while payments are recorded.")).toBeTruthy();
    expect(button("Void").disabled).toBe(true);
  });

  it("shows a paid invoice as Sent and saves it as sent, keeping its e-invoice data", async () => {
    const exemption = { category: "E", reasonCode: "", reasonText: "Exempt training" };
    const { user, argsOf } = open("/invoices/7", {
      "invoices.Service.Get": () => ({
        ...detailOf(
          storedInvoice({
            status: "paid",
            balance: "0",
            amountPaid: "115",
            buyerReference: "LW-1",
            periodStart: "2026-03-01",
            periodEnd: "2026-03-31",
          }),
        ),
        lines: [{ ...storedLine, vatCategory: "E" }],
        vatExemptions: [exemption],
      }),
    });
    await storedInvoiceReady();
    const status = screen.getByLabelText("Status") as HTMLSelectElement;
    expect(status.value).toBe("sent");
    expect([...status.options].map((o) => o.text)).toEqual(["Draft", "Sent"]);
    expect((screen.getByLabelText("Customer *") as HTMLSelectElement).disabled).toBe(true);
    await user.click(button("Save changes"));
    expect(await screen.findByText("Invoice INV-0007 saved")).toBeTruthy();
    expect(argsOf("invoices.Service.Update")).toEqual([
      [
        7,
        {
          customerId: 1,
          issueDate: "2026-04-01",
          dueDate: "2026-05-01",
          currencyCode: "USD",
          status: "sent",
          notes: "",
          footerOverride: "",
          lines: [
            {
              description: "Consulting",
              quantity: "1",
              unitPrice: "100",
              discountPercent: "0",
              taxLabel: "VAT",
              taxRatePercent: "15",
              unitCode: "C62",
              vatCategory: "E",
            },
          ],
          buyerReference: "LW-1",
          orderReference: "",
          deliveryDate: "",
          periodStart: "2026-03-01",
          periodEnd: "2026-03-31",
          taxCurrencyCode: "",
          taxExchangeRate: "",
          vatExemptions: [exemption],
        },
      ],
    ]);
  });

  it("offers an archived customer's own invoice its customer, marked archived", async () => {
    open("/invoices/7", {
      "invoices.Service.Get": () =>
        detailOf(storedInvoice({ customerId: 3, customerName: "Initech", status: "overdue" })),
    });
    await storedInvoiceReady();
    const picker = screen.getByLabelText("Customer *") as HTMLSelectElement;
    await waitFor(() => expect(picker.selectedOptions[0]?.text).toBe("Initech (archived)"));
    expect([...(screen.getByLabelText("Status") as HTMLSelectElement).options].map((o) => o.text)).toEqual([
      "Draft",
      "Sent",
      "Overdue",
    ]);
  });

  it("keeps a void invoice read-only, with Email off and saying why", async () => {
    const { user, argsOf } = open("/invoices/7", {
      "invoices.Service.Get": () => detailOf(storedInvoice({ status: "void" })),
      "invoices.Service.ChangeStatus": () => storedInvoice({ status: "draft" }),
    });
    await storedInvoiceReady();
    expect(
      screen.getByText("This invoice is void and can't be edited. Use Unvoid to restore it as a draft."),
    ).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Save changes" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Void" })).toBeNull();
    expect(button("Record payment").disabled).toBe(true);
    const email = button("Email");
    expect(email.disabled).toBe(true);
    await user.hover(email);
    expect((await screen.findByRole("tooltip")).textContent).toBe("Unvoid this invoice before emailing it");

    await user.click(button("Unvoid"));
    expect(await screen.findByText("Invoice INV-0007 → draft")).toBeTruthy();
    expect(argsOf("invoices.Service.ChangeStatus")).toEqual([[7, "draft"]]);
  });

  const LOCKED = "This invoice has been sent and invoices are locked once sent: issue a credit note to correct it.";
  it.each([
    [true, "sent", true],
    [true, "paid", true],
    [true, "draft", false],
    [false, "sent", false],
  ] as const)("with the lock %s a %s invoice is locked: %s", async (lockOnceSent, status, locked) => {
    const { user } = open("/invoices/7", {
      "invoices.Service.Get": () => detailOf(storedInvoice({ status })),
      "settings.Service.GetInvoiceNumberConfig": () => ({ ...NUMBERING, lockOnceSent }),
    });
    await storedInvoiceReady();
    await waitFor(() => expect(button("Delete").disabled).toBe(locked));
    expect(button("Void").disabled).toBe(locked);
    expect(screen.queryByRole("button", { name: "Save changes" }) === null).toBe(locked);
    expect(screen.queryByText(LOCKED) !== null).toBe(locked);
    if (!locked) return;
    // Payments still go in; only corrections need a credit note.
    expect(button("Record payment").disabled).toBe(false);
    await user.hover(button("Delete"));
    expect((await screen.findByRole("tooltip")).textContent).toBe(LOCKED);
  });

  it("voids after confirmation only", async () => {
    const { user, argsOf } = open("/invoices/7", {
      "invoices.Service.ChangeStatus": (_id, s) => storedInvoice({ status: s as Invoice["status"] }),
    });
    await storedInvoiceReady();
    await user.click(button("Void"));
    const ask = await screen.findByRole("alertdialog");
    expect(within(ask).getByText("Void invoice INV-0007?")).toBeTruthy();
    expect(
      within(ask).getByText("It stops counting toward balances and statements. You can undo this with Unvoid."),
    ).toBeTruthy();
    await user.click(within(ask).getByRole("button", { name: "Cancel" }));
    expect(argsOf("invoices.Service.ChangeStatus")).toEqual([]);

    await user.click(button("Void"));
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Void invoice" }));
    expect(await screen.findByText("Invoice INV-0007 → void")).toBeTruthy();
    expect(argsOf("invoices.Service.ChangeStatus")).toEqual([[7, "void"]]);
  });

  it("deletes after confirmation and goes back to the list", async () => {
    const { user, argsOf } = open("/invoices/7", { "invoices.Service.Delete": () => undefined });
    await storedInvoiceReady();
    await user.click(button("Delete"));
    const ask = await screen.findByRole("alertdialog");
    expect(
      within(ask).getByText("Its line items and any recorded payments go with it. This cannot be undone."),
    ).toBeTruthy();
    await user.click(within(ask).getByRole("button", { name: "Delete invoice" }));
    expect(await screen.findByText("Invoice deleted")).toBeTruthy();
    expect(argsOf("invoices.Service.Delete")).toEqual([[7]]);
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/invoices"));
  });
});

describe("PDF buttons", () => {
  it("share one busy flag, say nothing when the save is cancelled and name the saved file", async () => {
    let finish: (path: string) => void = () => undefined;
    const { user, argsOf } = open("/invoices/7", {
      "main.App.SaveInvoicePDF": () => new Promise<string>((resolve) => (finish = resolve)),
    });
    await storedInvoiceReady();
    await user.click(button("Save PDF"));
    expect(button("Save PDF").disabled).toBe(true);
    expect(button("Open PDF").disabled).toBe(true);
    finish("");
    await waitFor(() => expect(button("Save PDF").disabled).toBe(false));
    expect(screen.queryByText("PDF saved")).toBeNull();

    await user.click(button("Save PDF"));
    finish("/home/me/INV-0007.pdf");
    expect(await screen.findByText("PDF saved")).toBeTruthy();
    expect(screen.getByText("/home/me/INV-0007.pdf")).toBeTruthy();
    expect(argsOf("main.App.SaveInvoicePDF")).toEqual([[7], [7]]);
  });

  it("reports a failed open and enables the buttons again", async () => {
    const { user } = open("/invoices/7", {
      "main.App.OpenInvoicePDF": () => {
        throw new BackendError("couldn't render the PDF — please report this bug (Settings → App → Open log)");
      },
    });
    await storedInvoiceReady();
    await user.click(button("Open PDF"));
    expect(await screen.findByText("Couldn't render the PDF")).toBeTruthy();
    expect(button("Open PDF").disabled).toBe(false);
  });
});

describe("a Factur-X PDF that leaves without its data", () => {
  const PROBLEMS = [
    { where: "customer", message: "Add the customer's country." },
    { where: "business", message: "Add your VAT ID." },
  ];
  const BODY =
    "This invoice is not ready as an e-invoice, so its PDF carries no factur-x.xml. Fix these and save it again:";
  type User = ReturnType<typeof userEvent.setup>;
  const actions = [
    {
      action: "saving",
      run: (user: User) => user.click(button("Save PDF")),
      success: "PDF saved",
      title: "Saved without Factur-X data",
    },
    {
      action: "opening",
      run: (user: User) => user.click(button("Open PDF")),
      success: null,
      title: "Opened without Factur-X data",
    },
    {
      action: "e-mailing",
      run: async (user: User) => {
        await user.click(button("Email"));
        await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Send" }));
      },
      success: "Invoice sent",
      title: "Sent without Factur-X data",
    },
  ];
  const documentAnswers: Answers = {
    "main.App.SaveInvoicePDF": () => "/home/me/INV-0007.pdf",
    "main.App.OpenInvoicePDF": () => undefined,
    "email.Service.SendInvoice": () => undefined,
  };
  const ALL_TITLES = /without Factur-X data/;

  it.each(actions)("$action an unready Factur-X invoice names what to fix", async ({ run, success, title }) => {
    const { user, argsOf } = open("/invoices/7", {
      ...documentAnswers,
      "einvoice.Service.Check": (_id, format) => ({
        format: format || "facturx",
        formatLabel: "Factur-X PDF",
        problems: PROBLEMS,
      }),
    });
    await storedInvoiceReady();
    await run(user);
    const notice = (await screen.findByText(title)).closest("[data-sonner-toast]") as HTMLElement;
    if (success) expect(screen.getByText(success)).toBeTruthy();
    expect(within(notice).getByText(BODY)).toBeTruthy();
    const groups = within(notice).getAllByRole("region");
    expect(groups.map((g) => [g.getAttribute("aria-label"), g.querySelector("li")?.textContent])).toEqual([
      ["Your business", "Add your VAT ID."],
      ["Customer", "Add the customer's country."],
    ]);
    expect(argsOf("einvoice.Service.Check")).toEqual([[7, ""]]);
    expect(screen.getAllByText(ALL_TITLES)).toHaveLength(1);
  });

  const quiet: [string, Answers["einvoice.Service.Check"]][] = [
    ["a ready Factur-X invoice", () => ({ format: "facturx", formatLabel: "Factur-X PDF", problems: [] })],
    [
      "an invoice of another format",
      () => ({ format: "xrechnung-cii", formatLabel: "XRechnung (CII)", problems: PROBLEMS }),
    ],
    ["a check that fails", () => Promise.reject(new BackendError("couldn't read invoice 7: database is locked"))],
  ];
  it.each(actions.flatMap((a) => quiet.map(([what, check]) => ({ ...a, what, check }))))(
    "$action $what adds no notice and keeps the action's own outcome",
    async ({ run, success, what, check }) => {
      let checked: () => void = () => undefined;
      const answered = new Promise<void>((resolve) => (checked = resolve));
      const { user } = open("/invoices/7", {
        ...documentAnswers,
        "einvoice.Service.Check": async (id, format) => {
          try {
            return await check!(id, format);
          } finally {
            checked();
          }
        },
      });
      await storedInvoiceReady();
      await run(user);
      await act(() => answered);
      // Let the answer reach the screen before looking for what it did not show.
      await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
      if (success) expect(screen.getByText(success)).toBeTruthy();
      expect(screen.queryByText(ALL_TITLES)).toBeNull();
      expect(screen.queryByText(/couldn't read invoice/i), what).toBeNull();
      expect(button("Save PDF").disabled).toBe(false);
    },
  );
});

describe("recording a payment", () => {
  it("checks the amount, asks before overpaying and sends the amount as typed", async () => {
    const recorded = detailOf(storedInvoice({ status: "paid", amountPaid: "120", balance: "-20" }));
    const { user, argsOf } = open("/invoices/7", {
      "invoices.Service.Get": () => detailOf(storedInvoice({ balance: "100" })),
      "invoices.Service.RecordPayment": () => recorded,
    });
    await storedInvoiceReady();
    await user.click(button("Record payment"));
    const dialog = await screen.findByRole("dialog");
    expect(
      within(dialog).getByText(
        "Outstanding balance: USD 100.00. The invoice marks as Paid when the balance reaches zero.",
      ),
    ).toBeTruthy();
    const amount = within(dialog).getByLabelText("Amount *") as HTMLInputElement;
    expect(amount.value).toBe("100");
    expect((within(dialog).getByLabelText("Payment date *") as HTMLInputElement).value).toBe(today());

    await user.clear(amount);
    await user.type(amount, "12.345");
    await user.click(within(dialog).getByRole("button", { name: "Record payment" }));
    expect(
      await within(dialog).findByText("Enter a positive amount with at most 2 decimal places (e.g. 1250.50)"),
    ).toBeTruthy();
    // Checked again as the user types, once a check has failed.
    await user.clear(amount);
    await user.type(amount, "0");
    expect(await within(dialog).findByText("Amount must be greater than zero")).toBeTruthy();
    await user.clear(amount);
    expect(await within(dialog).findByText("An amount is required")).toBeTruthy();

    await user.type(amount, "120.00");
    expect(within(dialog).getByText("USD 20.00 more than the balance, so the invoice will be overpaid.")).toBeTruthy();
    await user.selectOptions(within(dialog).getByLabelText("Method"), "Bank transfer");
    await user.type(within(dialog).getByLabelText("Reference"), " REF-1 ");
    await user.click(within(dialog).getByRole("button", { name: "Record payment" }));
    let ask = await screen.findByRole("alertdialog");
    expect(within(ask).getByText("This is more than the outstanding balance")).toBeTruthy();
    expect(
      within(ask).getByText(
        "The balance is USD 100.00 but you have entered USD 120.00. Recording it leaves the invoice USD 20.00 overpaid, which shows as a credit on the customer’s statement.",
      ),
    ).toBeTruthy();
    await user.click(within(ask).getByRole("button", { name: "Cancel" }));
    expect(argsOf("invoices.Service.RecordPayment")).toEqual([]);
    expect(screen.getByRole("dialog")).toBeTruthy();

    await user.click(within(dialog).getByRole("button", { name: "Record payment" }));
    ask = await screen.findByRole("alertdialog");
    await user.click(within(ask).getByRole("button", { name: "Record anyway" }));
    expect(await screen.findByText("Payment recorded against INV-0007")).toBeTruthy();
    expect(argsOf("invoices.Service.RecordPayment")).toEqual([
      [7, { paymentDate: today(), amount: "120.00", method: "Bank transfer", reference: " REF-1 ", notes: "" }],
    ]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    // The dialog's form is not the invoice's: submitting it saves nothing else.
    expect(argsOf("invoices.Service.Update")).toEqual([]);
  });

  it("keeps the dialog open with what was typed when the backend refuses", async () => {
    const { user } = open("/invoices/7", {
      "invoices.Service.RecordPayment": () => {
        throw new BackendError("payment amount can't be more than 999999999999.99");
      },
    });
    await storedInvoiceReady();
    await user.click(button("Record payment"));
    const dialog = await screen.findByRole("dialog");
    await user.clear(within(dialog).getByLabelText("Amount *"));
    await user.type(within(dialog).getByLabelText("Amount *"), "50");
    await user.click(within(dialog).getByRole("button", { name: "Record payment" }));
    expect(await screen.findByText("Payment amount can't be more than 999999999999.99")).toBeTruthy();
    expect((within(screen.getByRole("dialog")).getByLabelText("Amount *") as HTMLInputElement).value).toBe("50");
  });

  it("is closed to drafts, with the reason, and removes payments after confirmation", async () => {
    const { user, argsOf } = open("/invoices/7", {
      "invoices.Service.Get": () => detailOf(storedInvoice({ status: "draft" }), [payment]),
      "invoices.Service.DeletePayment": () => detailOf(storedInvoice({ status: "draft" })),
    });
    await storedInvoiceReady();
    expect(button("Record payment").disabled).toBe(true);
    await user.hover(button("Record payment"));
    expect((await screen.findByRole("tooltip")).textContent).toBe("Mark the invoice as Sent before recording payment");

    const row = screen.getByText("Card").closest("tr")!;
    expect(within(row).getByText("2026-04-10")).toBeTruthy();
    expect(within(row).getByText("—")).toBeTruthy();
    expect(within(row).getByText("USD 15.00")).toBeTruthy();
    await user.click(within(row).getByRole("button", { name: "Remove payment" }));
    const ask = await screen.findByRole("alertdialog");
    expect(
      within(ask).getByText(
        "USD 15.00 goes back onto the balance, and the invoice reopens if that leaves anything outstanding.",
      ),
    ).toBeTruthy();
    await user.click(within(ask).getByRole("button", { name: "Remove payment" }));
    expect(await screen.findByText("Payment removed")).toBeTruthy();
    expect(argsOf("invoices.Service.DeletePayment")).toEqual([[90]]);
  });
});

describe("typing while the invoice refreshes", () => {
  /** A backend holding one invoice that payments and status changes really change. */
  function livingBackend(start: InvoiceDetail) {
    let detail = start;
    const refigure = (payments: Payment[], status?: Invoice["status"]) => {
      const paid = payments.reduce((sum, p) => sum + Number(p.amount), 0);
      const balance = Number(detail.invoice.total) - paid;
      const settled =
        status ?? (balance <= 0 ? "paid" : detail.invoice.status === "paid" ? "sent" : detail.invoice.status);
      detail = {
        ...detail,
        invoice: { ...detail.invoice, amountPaid: String(paid), balance: String(balance), status: settled },
        payments,
      };
      return detail;
    };
    return {
      "invoices.Service.Get": () => detail,
      "invoices.Service.RecordPayment": (_id: unknown, p: unknown) => {
        const { paymentDate, amount, method } = p as { paymentDate: string; amount: string; method: string };
        return refigure([...detail.payments, { ...payment, id: 91, paymentDate, amount, method }]);
      },
      "invoices.Service.DeletePayment": (id: unknown) => refigure(detail.payments.filter((p) => p.id !== id)),
      "invoices.Service.ChangeStatus": (_id: unknown, status: unknown) =>
        refigure(detail.payments, status as Invoice["status"]).invoice,
      // Stores the lines the way the backend writes decimals: 2.50 comes back as 2.5.
      "invoices.Service.Update": (_id: unknown, i: unknown) => {
        const input = i as InvoiceInput;
        detail = {
          ...detail,
          invoice: { ...detail.invoice, notes: input.notes || null },
          lines: input.lines.map((l, n) => ({
            ...storedLine,
            ...l,
            id: 70 + n,
            quantity: String(Number(l.quantity)),
            lineSubtotal: "0",
            lineTax: "0",
            lineTotal: String(70 + n),
          })),
        };
        return detail;
      },
    } satisfies Answers;
  }

  async function typeLateFee(user: ReturnType<typeof userEvent.setup>) {
    await user.click(button("Add line"));
    await user.type(input("Description, line 2"), "Late fee");
    await user.clear(input("Quantity, line 2"));
    await user.type(input("Quantity, line 2"), "2.50");
  }

  const badge = () => within(screen.getByRole("region", { name: "Header" })).getByText(/^[A-Z]+$/).textContent;
  const figure = (label: string) => document.querySelector(`[data-field="${label}"]`)!.textContent;

  it.each([
    {
      trigger: "recording a payment that settles it",
      start: detailOf(storedInvoice({ status: "overdue" })),
      act: async (user: ReturnType<typeof userEvent.setup>) => {
        await user.click(button("Record payment"));
        const dialog = await screen.findByRole("dialog");
        await user.selectOptions(within(dialog).getByLabelText("Method"), "Cash");
        await user.click(within(dialog).getByRole("button", { name: "Record payment" }));
        await screen.findByText("Payment recorded against INV-0007");
      },
      after: { badge: "PAID", balance: "USD 0.00", status: "sent", payments: ["Cash"] },
    },
    {
      trigger: "removing a payment",
      start: detailOf(storedInvoice({ amountPaid: "15", balance: "100" }), [payment]),
      act: async (user: ReturnType<typeof userEvent.setup>) => {
        await user.click(button("Remove payment"));
        await user.click(
          within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Remove payment" }),
        );
        await screen.findByText("Payment removed");
      },
      after: { badge: "SENT", balance: "USD 115.00", status: "sent", payments: [] },
    },
    {
      trigger: "voiding and unvoiding it",
      start: detailOf(storedInvoice()),
      act: async (user: ReturnType<typeof userEvent.setup>) => {
        await user.click(button("Void"));
        await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Void invoice" }));
        await screen.findByText("Invoice INV-0007 → void");
        await user.click(await screen.findByRole("button", { name: "Unvoid" }));
        await screen.findByText("Invoice INV-0007 → draft");
      },
      after: { badge: "DRAFT", balance: "USD 115.00", status: "draft", payments: [] },
    },
  ])("keeps a typed line through $trigger while the rest of the page follows", async ({ start, act, after }) => {
    const { user } = open("/invoices/7", livingBackend(start));
    await storedInvoiceReady();
    await typeLateFee(user);
    await user.type(screen.getByLabelText("Notes (visible on invoice)"), "Thanks");

    await act(user);

    await waitFor(() => expect(badge()).toBe(after.badge));
    expect(figure("Balance")).toBe(after.balance);
    const methods = screen.queryByText("No payments recorded.")
      ? []
      : within(screen.getByRole("region", { name: "Payments" }))
          .getAllByRole("row")
          .slice(1)
          .map((r) => r.children[1].textContent);
    expect(methods).toEqual(after.payments);
    // What the user typed is all still there, and the status they did not touch is the invoice's new one.
    expect(input("Description, line 2").value).toBe("Late fee");
    expect(input("Quantity, line 2").value).toBe("2.50");
    expect((screen.getByLabelText("Notes (visible on invoice)") as HTMLTextAreaElement).value).toBe("Thanks");
    expect((screen.getByLabelText("Status") as HTMLSelectElement).value).toBe(after.status);
    expect(screen.getByText("Preview. Final totals are worked out on save")).toBeTruthy();
  });

  it("shows what the backend stored once the user saves", async () => {
    const { user, argsOf } = open("/invoices/7", livingBackend(detailOf(storedInvoice())));
    await storedInvoiceReady();
    await typeLateFee(user);
    await user.click(button("Record payment"));
    await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Record payment" }));
    await screen.findByText("Payment recorded against INV-0007");
    expect(input("Description, line 2").value).toBe("Late fee");

    await user.click(button("Save changes"));
    expect(await screen.findByText("Invoice INV-0007 saved")).toBeTruthy();
    expect(argsOf("invoices.Service.Update")[0][1]).toMatchObject({
      status: "sent",
      lines: [{ description: "Consulting" }, { description: "Late fee", quantity: "2.50" }],
    });
    await waitFor(() => expect(input("Quantity, line 2").value).toBe("2.5"));
    expect(input("Description, line 2").value).toBe("Late fee");
    expect(document.querySelectorAll('[data-field="line-total"]')[1].textContent).toBe("71.00");
    expect(screen.queryByText("Preview. Final totals are worked out on save")).toBeNull();
  });
});

describe("e-mailing an invoice", () => {
  it("sends with the invoice's defaults and says so", async () => {
    const { user, argsOf } = open("/invoices/7", { "email.Service.SendInvoice": () => undefined });
    await storedInvoiceReady();
    await user.click(button("Email"));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Email invoice INV-0007")).toBeTruthy();
    await user.type(within(dialog).getByLabelText("Cc"), "boss@acme.test");
    await user.click(within(dialog).getByRole("button", { name: "Send" }));
    expect(await screen.findByText("Invoice sent")).toBeTruthy();
    expect(argsOf("email.Service.SendInvoice")).toEqual([
      [
        {
          invoiceId: 7,
          to: "billing@acme.test",
          cc: "boss@acme.test",
          subject: "Invoice INV-0007",
          bodyText: "Hi,\n\nPlease find attached invoice INV-0007.\n\nThank you.\n",
          einvoiceFormat: "",
        },
      ],
    ]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("attaches the customer's preferred e-invoice from the start", async () => {
    const { user, argsOf } = open("/invoices/7", {
      "customers.Service.List": () => CUSTOMERS.map((c) => (c.id === 1 ? { ...c, einvoiceFormat: "peppol" } : c)),
      "email.Service.SendInvoice": () => undefined,
    });
    await storedInvoiceReady();
    await user.click(button("Email"));
    const dialog = await screen.findByRole("dialog");
    await waitFor(() =>
      expect((within(dialog).getByLabelText("Attach e-invoice") as HTMLInputElement).checked).toBe(true),
    );
    await user.click(within(dialog).getByRole("button", { name: "Send" }));
    expect(await screen.findByText("Invoice sent")).toBeTruthy();
    expect((argsOf("email.Service.SendInvoice")[0][0] as { einvoiceFormat: string }).einvoiceFormat).toBe("peppol");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("offers the business's default format, unticked, for a customer without a preferred one", async () => {
    const { user, argsOf } = open("/invoices/8", {
      "invoices.Service.Get": () => detailOf(storedInvoice({ id: 8, number: "INV-0008", customerId: 2 })),
      "settings.Service.GetEinvoice": () => ({
        defaultFormat: "xrechnung-cii",
        contactName: "",
        contactPhone: "",
        contactEmail: "",
        endpointScheme: "",
        endpointId: "",
      }),
      "einvoice.Service.Check": (_id, format) => ({ format, formatLabel: "XRechnung (CII)", problems: [] }),
    });
    await screen.findByRole("heading", { name: "Invoice INV-0008" });
    await user.click(button("Email"));
    const dialog = await screen.findByRole("dialog");
    await waitFor(() =>
      expect((within(dialog).getByLabelText("E-invoice format") as HTMLSelectElement).value).toBe("xrechnung-cii"),
    );
    expect((within(dialog).getByLabelText("Attach e-invoice") as HTMLInputElement).checked).toBe(false);
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await user.click(button("E-invoice"));
    await waitFor(() => expect(argsOf("einvoice.Service.Check")).toEqual([[8, "xrechnung-cii"]]));
  });

  it("is off while the business details block sending, with the reason", async () => {
    const { user } = open("/invoices/7", {
      "settings.Service.InvoiceReadiness": () => ({
        canSend: false,
        blocking: [
          { field: "companyName", label: "your business name", detail: "", tab: "company" },
          { field: "companyEmail", label: "your email", detail: "", tab: "company" },
        ],
        advisory: [],
      }),
    });
    await storedInvoiceReady();
    await waitFor(() => expect(button("Email").disabled).toBe(true));
    await user.hover(button("Email"));
    expect((await screen.findByRole("tooltip")).textContent).toBe(
      "You can’t send invoices yet. Add your business name and your email in Settings.",
    );
  });
});

describe("exporting an e-invoice", () => {
  it("lists what the chosen format still needs, checks again for another format, and exports once nothing is missing", async () => {
    const { user, argsOf } = open("/invoices/7", {
      "einvoice.Service.Check": (_id, format) =>
        format === "facturx"
          ? {
              format,
              formatLabel: "Factur-X PDF",
              problems: [
                { where: "customer", message: "Add the customer's country." },
                { where: "business", message: "Add your VAT ID." },
              ],
            }
          : { format, formatLabel: "XRechnung (UBL)", problems: [] },
      "main.App.SaveEInvoice": () => "/home/me/INV-0007.xml",
    });
    await storedInvoiceReady();
    await user.click(button("E-invoice"));
    const dialog = await screen.findByRole("dialog");
    const groups = await within(dialog).findAllByRole("region");
    expect(groups.map((g) => [g.getAttribute("aria-label"), g.querySelector("li")?.textContent])).toEqual([
      ["Your business", "Add your VAT ID."],
      ["Customer", "Add the customer's country."],
    ]);
    const exportButton = within(dialog).getByRole("button", { name: "Export e-invoice…" }) as HTMLButtonElement;
    expect(exportButton.disabled).toBe(true);

    await user.selectOptions(within(dialog).getByLabelText("Format"), "XRechnung (UBL)");
    expect(await within(dialog).findByText(/nothing is missing/)).toBeTruthy();
    expect(argsOf("einvoice.Service.Check")).toEqual([
      [7, "facturx"],
      [7, "xrechnung-ubl"],
    ]);
    await user.click(exportButton);
    expect(await screen.findByText("E-invoice saved")).toBeTruthy();
    expect(screen.getByText("/home/me/INV-0007.xml")).toBeTruthy();
    expect(argsOf("main.App.SaveEInvoice")).toEqual([[7, "xrechnung-ubl"]]);
  });
});
