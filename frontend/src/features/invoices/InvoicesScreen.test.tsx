// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Route, Routes, useParams } from "react-router";
import type { Invoice, InvoiceFilter, RegionalSettings } from "../../lib/bridge";
import { BackendError, freshBackend, installBridge, type Answers } from "../../test/fakeBridge";
import * as bridge from "../../lib/bridge";
import { useWrite } from "../../lib/notify";
import { keys } from "../../lib/queries";
import { sizeListBoxes } from "../../test/layout";
import { renderWithProviders } from "../../test/render";
import { InvoicesScreen } from "./InvoicesScreen";
import { noEInvoiceTexts } from "./invoiceForm";

function invoice(id: number, patch: Partial<Invoice> = {}): Invoice {
  return {
    id,
    number: `INV-${String(id).padStart(5, "0")}`,
    customerId: 1,
    customerName: "Acme Corp",
    customerEmail: "ap@acme.test",
    customerBillingAddress: "",
    issueDate: "2026-05-07",
    dueDate: "2026-05-21",
    currencyCode: "EUR",
    status: "sent",
    subtotal: "1234.5",
    taxTotal: "0",
    total: "1234.5",
    amountPaid: "0",
    amountCredited: "0",
    amountRefunded: "0",
    balance: "1234.5",
    notes: null,
    footerOverride: null,
    ...noEInvoiceTexts(),
    ...patch,
  };
}

const regional: RegionalSettings = { dateFormat: "DD/MM/YYYY", defaultCurrency: "EUR", numberFormat: "1.234,56" };

/** The list operation filters like the backend: by status, then number or customer name. */
function backend(rows: Invoice[], overrides: Answers = {}) {
  const bridge = installBridge(
    freshBackend({
      "settings.Service.GetRegional": () => regional,
      "invoices.Service.List": (filter) => {
        const { status, search } = filter as InvoiceFilter;
        const word = search.trim().toLowerCase();
        return rows
          .filter((r) => status === "" || r.status === status)
          .filter((r) => word === "" || `${r.number} ${r.customerName}`.toLowerCase().includes(word));
      },
      ...overrides,
    }),
  );
  const pageReads = () => bridge.calls.filter((c) => c.path === "invoices.Service.ListPage").map((c) => c.args);
  // Each filter is read from its first page.
  const filters = () =>
    pageReads()
      .filter(([, offset]) => offset === 0)
      .map(([filter]) => filter);
  const offsets = () => pageReads().map(([, offset]) => offset as number);
  return { bridge, filters, offsets };
}

function Editor() {
  return <p>editor for {useParams().id}</p>;
}

function show() {
  const user = userEvent.setup();
  renderWithProviders(
    <Routes>
      <Route path="/invoices" element={<InvoicesScreen />} />
      <Route path="/invoices/:id" element={<Editor />} />
    </Routes>,
    { route: "/invoices" },
  );
  return user;
}

const rows = () => screen.queryAllByTestId("invoice-row");
const numbers = () => rows().map((r) => r.querySelector("td")!.textContent);
const scrollBox = () => screen.getByTestId("invoice-list");
const statusOf = (number: string) => screen.getByText(number).closest("tr")!.querySelectorAll("td")[6].textContent;

/** Scrolls the list so that a row is at its top. */
function scrollTo(row: number) {
  const box = scrollBox();
  box.scrollTop = 44 * row;
  fireEvent.scroll(box);
  return box;
}

beforeEach(() => sizeListBoxes(["invoice-list"]));
afterEach(() => vi.restoreAllMocks());

describe("invoice list", () => {
  it("shows each invoice in the regional formats with its status badge", async () => {
    backend([
      invoice(1, { status: "paid", balance: "0", amountPaid: "1234.5" }),
      invoice(2, { customerName: "Bolt Ltd", number: "INV-00002", status: "overdue", total: "99", balance: "99" }),
    ]);
    show();
    await screen.findByText("INV-00001");
    await waitFor(() => expect(within(rows()[0]).getAllByRole("cell")[2].textContent).toBe("07/05/2026"));
    expect(
      within(rows()[0])
        .getAllByRole("cell")
        .map((c) => c.textContent),
    ).toEqual(["INV-00001", "Acme Corp", "07/05/2026", "21/05/2026", "EUR 1.234,50", "EUR 0,00", "PAID"]);
    const [, , , , , paidBalance] = within(rows()[0]).getAllByRole("cell");
    const [, , , , , owedBalance, owedStatus] = within(rows()[1]).getAllByRole("cell");
    expect(paidBalance.className).toContain("text-muted");
    expect(owedBalance.className).toContain("text-ink");
    expect(owedStatus.textContent).toBe("OVERDUE");
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toEqual([
      "Number",
      "Customer",
      "Issued",
      "Due",
      "Total",
      "Balance",
      "Status",
    ]);
  });

  it("sends the status filter and every keystroke of the search as the filter", async () => {
    const { filters } = backend([invoice(1), invoice(2, { status: "overdue" })]);
    const user = show();
    await screen.findByText("INV-00001");
    expect(filters()).toEqual([{ status: "", customerId: 0, search: "" }]);

    await user.click(screen.getByRole("button", { name: "Overdue" }));
    await waitFor(() => expect(numbers()).toEqual(["INV-00002"]));
    expect(screen.getByRole("button", { name: "Overdue" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "All" }).getAttribute("aria-pressed")).toBe("false");

    await user.type(screen.getByRole("searchbox", { name: "Search number or customer…" }), "0 2");
    await user.click(screen.getByRole("button", { name: "All" }));
    await waitFor(() => expect(filters().at(-1)).toEqual({ status: "", customerId: 0, search: "0 2" }));
    expect(filters().slice(1)).toEqual([
      { status: "overdue", customerId: 0, search: "" },
      { status: "overdue", customerId: 0, search: "0" },
      { status: "overdue", customerId: 0, search: "0 " },
      { status: "overdue", customerId: 0, search: "0 2" },
      { status: "", customerId: 0, search: "0 2" },
    ]);
  });

  it("sends no more of a pasted search than the backend reads: 200 letters, counted as the backend counts", async () => {
    const { filters } = backend([invoice(1)]);
    const user = show();
    await screen.findByText("INV-00001");
    await user.click(screen.getByRole("searchbox", { name: "Search number or customer…" }));
    await user.paste("ș".repeat(150) + "😀".repeat(100));
    await waitFor(() => expect((filters().at(-1) as InvoiceFilter).search).toBe("ș".repeat(150) + "😀".repeat(50)));
  });

  it.each([
    [
      "with no invoices at all",
      [] as Invoice[],
      async () => undefined,
      ["No invoices yet.", "Create one to send, print, and track payments."],
    ],
    [
      "with a status filter",
      [invoice(1)],
      async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Void" })),
      ["No matches."],
    ],
    [
      "with a search",
      [invoice(1)],
      async (user: ReturnType<typeof userEvent.setup>) => user.type(screen.getByRole("searchbox"), "zzz"),
      ["No matches."],
    ],
  ])("says why the list is empty %s", async (_, list, act, texts) => {
    backend(list);
    const user = show();
    if (list.length > 0) await screen.findByText("INV-00001");
    await act(user);
    for (const text of texts) expect(await screen.findByText(text)).toBeTruthy();
    expect(rows()).toEqual([]);
  });

  it("offers a new invoice from the empty list", async () => {
    backend([]);
    const user = show();
    await screen.findByText("No invoices yet.");
    const buttons = screen.getAllByRole("button", { name: "New invoice" });
    await user.click(buttons[0]);
    expect(await screen.findByText("editor for new")).toBeTruthy();
  });

  it("opens an invoice by clicking its row", async () => {
    backend([invoice(41), invoice(42)]);
    const user = show();
    await user.click(await screen.findByText("INV-00042"));
    expect(await screen.findByText("editor for 42")).toBeTruthy();
  });

  it("opens an invoice from the keyboard", async () => {
    backend([invoice(41), invoice(42)]);
    show();
    await screen.findByText("INV-00041");
    fireEvent.keyDown(rows()[0], { key: "Enter" });
    expect(await screen.findByText("editor for 41")).toBeTruthy();
  });

  it("shows a failed read inline, under the readiness banner", async () => {
    backend([], {
      "invoices.Service.List": () => Promise.reject(new BackendError("query invoices: database is locked")),
    });
    show();
    const failure = await screen.findByText("Query invoices: database is locked");
    expect(failure.getAttribute("role")).toBe("alert");
    expect(await screen.findByText("You can't send invoices yet. Add your business name first.")).toBeTruthy();
  });

  it("keeps the previous rows on screen while the next search is read", async () => {
    const pending: ((rows: Invoice[]) => void)[] = [];
    const all = [invoice(1), invoice(2, { customerName: "Bolt Ltd" })];
    backend(all, {
      "invoices.Service.List": (filter) =>
        (filter as InvoiceFilter).search === "" ? all : new Promise<Invoice[]>((resolve) => pending.push(resolve)),
    });
    const user = show();
    await screen.findByText("INV-00001");
    await user.type(screen.getByRole("searchbox"), "b");
    await waitFor(() => expect(pending).toHaveLength(1));
    expect(numbers()).toEqual(["INV-00001", "INV-00002"]);
    expect(screen.queryByText("Loading…")).toBeNull();
    expect(scrollBox().getAttribute("aria-busy")).toBe("true");

    pending[0]([all[1]]);
    await waitFor(() => expect(numbers()).toEqual(["INV-00002"]));
    expect(scrollBox().getAttribute("aria-busy")).toBeNull();
  });

  it("puts only the rows in view into the page, even with 10,000 invoices", async () => {
    const many = Array.from({ length: 10_000 }, (_, i) => invoice(i + 1));
    backend(many);
    show();
    await screen.findByText("INV-00001");
    // 600 px show about 14 rows of 44 px; a few more are kept either side.
    const first = rows().length;
    expect(first).toBeGreaterThanOrEqual(13);
    expect(first).toBeLessThan(40);
    expect(screen.queryByText("INV-10000")).toBeNull();
    // The table still tells assistive technology how many rows there are.
    expect(screen.getByRole("table").getAttribute("aria-rowcount")).toBe("10001");

    const box = scrollTo(5000);
    await waitFor(() => expect(numbers()).toContain("INV-05001"));
    expect(numbers()).not.toContain("INV-00001");
    expect(rows().length).toBeLessThan(40);
    // Everything above the window is one spacer of the right height, so the scroll bar is true.
    const firstShown = Number(rows()[0].dataset.index);
    const spacer = box.querySelector("tbody > tr[aria-hidden] > td") as HTMLElement;
    expect(spacer.style.height).toBe(`${firstShown * 44}px`);
  });
});

describe("invoice list reading pages", () => {
  const many = (n: number) => Array.from({ length: n }, (_, i) => invoice(i + 1));

  it("reads the count and the first page, never the whole list", async () => {
    const { bridge, offsets } = backend(many(1000));
    show();
    await screen.findByText("INV-00001");
    expect(screen.getByRole("table").getAttribute("aria-rowcount")).toBe("1001");
    expect(bridge.calls.filter((c) => c.path === "invoices.Service.ListPage")[0].args).toEqual([
      { status: "", customerId: 0, search: "" },
      0,
      100,
    ]);
    expect(offsets()).toEqual([0]);
    expect(bridge.paths()).not.toContain("invoices.Service.List");
  });

  it("reads the pages where a fast scroll comes to rest, not the ones it flew past", async () => {
    const { offsets } = backend(many(10_000));
    show();
    await screen.findByText("INV-00001");
    // A dragged scroll bar: one position after another, quicker than the list settles.
    for (const row of [900, 2100, 3300, 4400]) scrollTo(row);
    scrollTo(6000);
    await waitFor(() => expect(numbers()).toContain("INV-06001"));
    // Page 60 and the one above, read ahead of the view; the first page stays for the count.
    expect([...new Set(offsets())].sort((a, b) => a - b)).toEqual([0, 5900, 6000]);

    // Scrolling on into the next page reads it without waiting for the view to rest.
    scrollTo(6075);
    await waitFor(() => expect(offsets()).toContain(6100));
  });

  it("shows quiet rows of the same height while a page is read", async () => {
    const all = many(10_000);
    const held: (() => void)[] = [];
    backend(all, {
      "invoices.Service.ListPage": async (_filter, offset) => {
        const from = offset;
        if (from > 0) await new Promise<void>((resolve) => held.push(resolve));
        return { total: all.length, invoices: all.slice(from, from + 100) };
      },
    });
    show();
    await screen.findByText("INV-00001");
    scrollTo(5000);
    await waitFor(() => expect(held.length).toBeGreaterThan(0));
    const waiting = screen.getAllByTestId("invoice-row-placeholder");
    expect(waiting.length).toBeGreaterThanOrEqual(13);
    expect(rows()).toEqual([]);
    expect(waiting[0].style.height).toBe("44px");
    expect(waiting[0].getAttribute("aria-busy")).toBe("true");
    // Placeholders are not rows to open.
    expect(waiting[0].getAttribute("tabindex")).toBeNull();

    for (const release of held) release();
    await waitFor(() => expect(numbers()).toContain("INV-05001"));
    expect(screen.queryAllByTestId("invoice-row-placeholder")).toEqual([]);
  });

  it("reads the pages in view again after a write, and only those", async () => {
    let all = many(10_000);
    const { offsets } = backend([], {
      "invoices.Service.ListPage": (_filter, offset) => ({
        total: all.length,
        invoices: all.slice(offset, offset + 100),
      }),
      "invoices.Service.ChangeStatus": (id, status) => {
        all = all.map((r) => (r.id === id ? { ...r, status: status as Invoice["status"] } : r));
        const changed = all.find((r) => r.id === id);
        if (!changed) throw new BackendError(`invoice ${id} not found`, "notFound");
        return changed;
      },
    });
    const user = userEvent.setup();
    renderWithProviders(
      <>
        <InvoicesScreen />
        <VoidButton id={5001} />
      </>,
      { route: "/invoices" },
    );
    await screen.findByText("INV-00001");
    scrollTo(5000);
    await waitFor(() => expect(numbers()).toContain("INV-05001"));
    const before = offsets().length;

    await user.click(screen.getByRole("button", { name: "void 5001" }));
    await waitFor(() => expect(statusOf("INV-05001")).toBe("VOID"));
    expect([...offsets().slice(before)].sort((a, b) => a - b)).toEqual([0, 4900, 5000]);
  });

  it("takes a new search's rows into the same table when the list stands at its top", async () => {
    backend(many(10_000));
    const user = show();
    await screen.findByText("INV-00001");
    const box = scrollBox();

    await user.type(screen.getByRole("searchbox"), "INV-09");
    await waitFor(() => expect(numbers()[0]).toBe("INV-09000"));
    expect(scrollBox()).toBe(box);
    expect(screen.getByRole("table").getAttribute("aria-rowcount")).toBe("1001");
  });

  it("starts a new search at its first page and at the top", async () => {
    const { filters, offsets } = backend(many(10_000));
    const user = show();
    await screen.findByText("INV-00001");
    scrollTo(5000);
    await waitFor(() => expect(numbers()).toContain("INV-05001"));
    const before = offsets().length;

    await user.type(screen.getByRole("searchbox"), "INV-09");
    await waitFor(() => expect(numbers()[0]).toBe("INV-09000"));
    expect(scrollBox().scrollTop).toBe(0);
    expect(screen.getByRole("table").getAttribute("aria-rowcount")).toBe("1001");
    expect(filters().at(-1)).toEqual({ status: "", customerId: 0, search: "INV-09" });
    // Every read of the new search was of its first page.
    expect(new Set(offsets().slice(before))).toEqual(new Set([0]));
  });
});

/** A write from elsewhere in the window, refreshing what it changed like the editor does. */
function VoidButton({ id }: { id: number }) {
  const write = useWrite({
    write: () => bridge.invoices.ChangeStatus(id, "void"),
    invalidates: [keys.allInvoices(), keys.invoice(id)],
  });
  return <button onClick={() => write.mutate()}>void {id}</button>;
}
