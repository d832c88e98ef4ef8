// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type {
  Customer,
  CustomerFilter,
  SendStatementInput,
  Statement,
  StatementFilter,
  StatementLine,
} from "../../lib/bridge";
import { BackendError, installBridge, type Answers } from "../../test/fakeBridge";
import { renderWithProviders } from "../../test/render";
import { otherCurrencyNote, PRESETS } from "./statementRules";
import { StatementsScreen } from "./StatementsScreen";
import { NO_EINVOICE_FIELDS } from "../customers/customerForm";

const customer = (id: number, name: string, isArchived = false): Customer => ({
  id,
  name,
  isArchived,
  code: null,
  email: `${name.toLowerCase()}@example.test`,
  phone: null,
  billingAddress: null,
  defaultCurrencyCode: "EUR",
  paymentTermsDays: 30,
  notes: null,
  ...NO_EINVOICE_FIELDS,
});

const CUSTOMERS = [customer(1, "Acme"), customer(2, "Zeta", true), customer(3, "Bolt")];

function line(i: number): StatementLine {
  const debit = i % 2 === 0;
  return {
    date: "2026-03-02",
    reference: debit ? `INV-${i}` : "",
    description: debit ? `Invoice INV-${i}` : `Payment for invoice INV-${i}`,
    direction: debit ? "debit" : "credit",
    debit: debit ? "100" : "",
    credit: debit ? "" : "100",
    runningBalance: debit ? "1100" : "1000",
  };
}

function statementFor(filter: StatementFilter, patch: Partial<Statement> = {}): Statement {
  const c = CUSTOMERS.find((x) => x.id === filter.customerId)!;
  return {
    customerId: c.id,
    customerName: c.name,
    customerEmail: c.email ?? "",
    customerAddress: "",
    currencyCode: "EUR",
    fromDate: filter.fromDate,
    toDate: filter.toDate,
    openingBalance: "1000",
    closingBalance: "1234.5",
    totalDebits: "334.5",
    totalCredits: "100",
    lines: [line(0), line(1)],
    otherCurrencyInvoices: 0,
    generatedAt: "2026-03-15T10:00:00Z",
    ...patch,
  };
}

function show(overrides: Answers = {}) {
  const bridge = installBridge({
    "customers.Service.List": (f) => CUSTOMERS.filter((c) => (f as CustomerFilter).includeArchived || !c.isArchived),
    "settings.Service.GetRegional": () => ({
      dateFormat: "DD/MM/YYYY",
      defaultCurrency: "EUR",
      numberFormat: "1.234,56",
    }),
    "settings.Service.InvoiceReadiness": () => ({ canSend: true, blocking: [], advisory: [] }),
    "statements.Service.Generate": (f) => statementFor(f as StatementFilter),
    ...overrides,
  });
  const user = userEvent.setup();
  renderWithProviders(<StatementsScreen />, { route: "/statements", toaster: true });
  const filters = () =>
    bridge.calls.filter((c) => c.path === "statements.Service.Generate").map((c) => c.args[0] as StatementFilter);
  return { bridge, user, filters };
}

const customerBox = () => screen.getByLabelText("Customer") as HTMLSelectElement;
const dateBox = (label: "From" | "To") => screen.getByLabelText(label) as HTMLInputElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const rows = () => screen.queryAllByTestId("statement-row");
const texts = (row: HTMLElement) =>
  within(row)
    .getAllByRole("cell")
    .map((c) => c.textContent);

// happy-dom lays nothing out: the table's scroll box reports the height a window would give it.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2026, 2, 15, 9, 30));
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === "statement-scroll" ? 400 : 0;
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("statement presets", () => {
  it.each([
    ["Month to date", "2026-03-01", "2026-03-15"],
    ["Last month", "2026-02-01", "2026-02-28"],
    ["Quarter to date", "2026-01-01", "2026-03-15"],
    ["Year to date", "2026-01-01", "2026-03-15"],
    ["Last 12 months", "2025-04-01", "2026-03-15"],
    ["All time", "1970-01-01", "2026-03-15"],
  ])("%s on 2026-03-15 runs from %s to %s", (label, from, to) => {
    const preset = PRESETS.find((p) => p.label === label)!;
    expect(preset.period(new Date(2026, 2, 15, 9, 30))).toEqual({ from, to });
  });
});

describe("the note on other currencies", () => {
  it.each([
    [
      1,
      "Note: 1 invoice in other currencies falls in this period and is not included. Statements are per currency (EUR).",
    ],
    [
      2,
      "Note: 2 invoices in other currencies fall in this period and are not included. Statements are per currency (EUR).",
    ],
  ])("for %i invoice(s)", (count, text) => {
    expect(otherCurrencyNote(count, "EUR")).toBe(text);
  });
});

describe("statements screen", () => {
  it("reads this month's statement of the first customer and shows its tiles, note and rows", async () => {
    const { filters } = show({
      "statements.Service.Generate": (f) => statementFor(f as StatementFilter, { otherCurrencyInvoices: 2 }),
    });
    expect(await screen.findByText("Acme · 01/03/2026 → 15/03/2026")).toBeTruthy();
    expect(filters()).toEqual([{ customerId: 1, fromDate: "2026-03-01", toDate: "2026-03-15" }]);
    const tile = (label: string) => document.querySelector(`[data-field="${label}"]`)!.textContent;
    expect(["Opening balance", "Total invoiced", "Total paid", "Closing balance"].map(tile)).toEqual([
      "EUR 1.000,00",
      "EUR 334,50",
      "EUR 100,00",
      "EUR 1.234,50",
    ]);
    expect(screen.getByRole("note").textContent).toBe(otherCurrencyNote(2, "EUR"));
    expect(rows().map(texts)).toEqual([
      ["01/03/2026", "—", "Opening balance", "", "", "1.000,00"],
      ["02/03/2026", "INV-0", "Invoice INV-0", "100,00", "", "1.100,00"],
      ["02/03/2026", "—", "Payment for invoice INV-1", "", "100,00", "1.000,00"],
      ["", "", "Closing balance", "334,50", "100,00", "EUR 1.234,50"],
    ]);
  });

  it("says so when the period has no lines, and has no note without other currencies", async () => {
    show({ "statements.Service.Generate": (f) => statementFor(f as StatementFilter, { lines: [] }) });
    expect(await screen.findByText("No invoices or payments in this period.")).toBeTruthy();
    expect(rows()).toHaveLength(3);
    expect(screen.queryByRole("note")).toBeNull();
  });

  it("puts only the rows in view into the page, however long the history", async () => {
    const lines = Array.from({ length: 20000 }, (_, i) => line(i));
    show({ "statements.Service.Generate": (f) => statementFor(f as StatementFilter, { lines }) });
    await waitFor(() => expect(rows().length).toBeGreaterThan(0));
    expect(texts(rows()[0])[2]).toBe("Opening balance");
    const shown = rows().length;
    expect(shown).toBeGreaterThan(5);
    expect(shown).toBeLessThan(60);

    const box = screen.getByTestId("statement-scroll");
    box.scrollTop = 20001 * 40;
    box.dispatchEvent(new Event("scroll"));
    await waitFor(() => expect(texts(rows().at(-1)!)[2]).toBe("Closing balance"));
    expect(rows().length).toBeLessThan(60);
    expect(rows().map((r) => texts(r)[2])).not.toContain("Opening balance");
  });

  it("keeps a chosen customer when archived ones are shown, and moves off an archived one when hidden", async () => {
    const { user, filters } = show();
    await screen.findByText("Acme · 01/03/2026 → 15/03/2026");
    await user.selectOptions(customerBox(), "Bolt");
    await user.click(screen.getByLabelText("Show archived"));
    await waitFor(() => expect(within(customerBox()).getByRole("option", { name: "Zeta (archived)" })).toBeTruthy());
    expect(customerBox().value).toBe("3");

    await user.selectOptions(customerBox(), "Zeta (archived)");
    await screen.findByText("Zeta · 01/03/2026 → 15/03/2026");
    await user.click(screen.getByLabelText("Show archived"));
    await waitFor(() => expect(customerBox().value).toBe("1"));
    await screen.findByText("Acme · 01/03/2026 → 15/03/2026");
    // Ticking the box again does not bring the archived customer back.
    await user.click(screen.getByLabelText("Show archived"));
    await waitFor(() => expect(within(customerBox()).getAllByRole("option")).toHaveLength(4));
    expect(customerBox().value).toBe("1");
    expect(filters().map((f) => f.customerId)).toEqual([1, 3, 2, 1]);
  });

  it("asks for a customer before reading anything", async () => {
    const { filters } = show({ "customers.Service.List": () => [] });
    expect(await screen.findByText("Pick a customer to generate a statement.")).toBeTruthy();
    expect(filters()).toEqual([]);
    expect(button("Open PDF").disabled).toBe(true);
    expect(button("Email").disabled).toBe(true);
  });

  it("asks for both dates, then reads the period a preset sets", async () => {
    const { user, filters } = show();
    await screen.findByText("Acme · 01/03/2026 → 15/03/2026");
    await user.clear(dateBox("From"));
    expect(await screen.findByText("Choose a From and a To date to see the statement.")).toBeTruthy();
    await user.click(button("Last month"));
    expect(await screen.findByText("Acme · 01/02/2026 → 28/02/2026")).toBeTruthy();
    expect(filters().at(-1)).toEqual({ customerId: 1, fromDate: "2026-02-01", toDate: "2026-02-28" });
  });

  it("shows a failed read inline and keeps the document buttons off", async () => {
    show({
      "statements.Service.Generate": () => {
        throw new BackendError("from date must be on or before to date");
      },
    });
    expect((await screen.findByRole("alert")).textContent).toBe("From date must be on or before to date");
    for (const name of ["Open PDF", "Save PDF", "Email"]) expect(button(name).disabled).toBe(true);
  });

  it("saves the PDF of the shown statement and says where, and nothing when cancelled", async () => {
    let path = "/home/me/Statement Acme.pdf";
    const { user, bridge } = show({
      "main.App.SaveStatementPDF": () => path,
      "main.App.OpenStatementPDF": () => undefined,
    });
    await screen.findByText("Acme · 01/03/2026 → 15/03/2026");
    await user.click(button("Save PDF"));
    expect(await screen.findByText("Statement saved")).toBeTruthy();
    expect(screen.getByText(path)).toBeTruthy();
    const filter = { customerId: 1, fromDate: "2026-03-01", toDate: "2026-03-15" };
    expect(bridge.calls.find((c) => c.path === "main.App.SaveStatementPDF")!.args).toEqual([filter]);

    path = "";
    await user.click(button("Save PDF"));
    await user.click(button("Open PDF"));
    await waitFor(() => expect(bridge.paths()).toContain("main.App.OpenStatementPDF"));
    expect(screen.getAllByText("Statement saved")).toHaveLength(1);
  });

  it("e-mails the statement with the customer's address and the period in the message", async () => {
    const { user, bridge } = show({ "email.Service.SendStatement": () => undefined });
    await screen.findByText("Acme · 01/03/2026 → 15/03/2026");
    await user.click(button("Email"));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Email statement to Acme")).toBeTruthy();
    await user.click(within(dialog).getByRole("button", { name: "Send" }));
    expect(await screen.findByText("Statement sent")).toBeTruthy();
    const input = bridge.calls.find((c) => c.path === "email.Service.SendStatement")!.args[0] as SendStatementInput;
    expect(input).toEqual({
      filter: { customerId: 1, fromDate: "2026-03-01", toDate: "2026-03-15" },
      to: "acme@example.test",
      cc: "",
      subject: "Statement for Acme, 01/03/2026 to 15/03/2026",
      bodyText: "Hi,\n\nPlease find attached your statement covering 01/03/2026 to 15/03/2026.\n\nThank you.\n",
    });
  });

  it("keeps Email off with the reason while sending is not allowed", async () => {
    const { user } = show({
      "settings.Service.InvoiceReadiness": () => ({
        canSend: false,
        blocking: [{ field: "companyName", label: "your business name", detail: "", tab: "company" }],
        advisory: [],
      }),
    });
    await screen.findByText("Acme · 01/03/2026 → 15/03/2026");
    await waitFor(() => expect(button("Email").disabled).toBe(true));
    expect(button("Save PDF").disabled).toBe(false);
    await user.hover(button("Email"));
    expect((await screen.findByRole("tooltip")).textContent).toBe(
      "You can’t send invoices yet. Add your business name in Settings.",
    );
  });
});
