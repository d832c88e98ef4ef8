// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Route, Routes, useParams } from "react-router";
import type { CreditNote, CreditNoteFilter } from "../../lib/bridge";
import { creditNoteRecord } from "../../test/creditNotes";
import { BackendError, freshBackend, installBridge } from "../../test/fakeBridge";
import { sizeListBoxes } from "../../test/layout";
import { renderWithProviders } from "../../test/render";
import { CreditNotesScreen } from "./CreditNotesScreen";

const NOTES: CreditNote[] = [
  creditNoteRecord({ id: 1, number: "CN-0001", status: "issued", total: "1234.5" }),
  creditNoteRecord({
    id: 2,
    number: "CN-0002",
    invoiceNumber: "INV-0009",
    customerName: "Bolt Ltd",
    issueDate: "2026-05-02",
    total: "99",
  }),
];

/** Filters like the backend: by status, then by number, invoice number or customer name. */
function backend(answer?: () => never) {
  const bridge = installBridge(
    freshBackend({
      "settings.Service.GetRegional": () => ({
        dateFormat: "DD/MM/YYYY",
        defaultCurrency: "EUR",
        numberFormat: "1.234,56",
      }),
      "creditnotes.Service.ListPage":
        answer ??
        ((filter: CreditNoteFilter, offset: number, limit: number) => {
          const word = filter.search.trim().toLowerCase();
          const found = NOTES.filter((n) => filter.status === "" || n.status === filter.status).filter(
            (n) => word === "" || `${n.number} ${n.invoiceNumber} ${n.customerName}`.toLowerCase().includes(word),
          );
          return { total: found.length, creditNotes: found.slice(offset, offset + limit) };
        }),
    }),
  );
  const filters = () =>
    bridge.calls.filter((c) => c.path === "creditnotes.Service.ListPage").map((c) => c.args[0] as CreditNoteFilter);
  return { filters };
}

function Editor() {
  return <p>editor for {useParams().id}</p>;
}

function show() {
  const user = userEvent.setup();
  renderWithProviders(
    <Routes>
      <Route path="/credit-notes" element={<CreditNotesScreen />} />
      <Route path="/credit-notes/:id" element={<Editor />} />
    </Routes>,
    { route: "/credit-notes" },
  );
  return user;
}

const rows = () => screen.queryAllByTestId("credit-note-row");
const cells = (row: HTMLElement) =>
  within(row)
    .getAllByRole("cell")
    .map((c) => c.textContent);

beforeEach(() => sizeListBoxes(["credit-note-list"]));
afterEach(() => vi.restoreAllMocks());

describe("credit note list", () => {
  it("shows each note with the invoice it corrects, in the regional formats", async () => {
    backend();
    show();
    await screen.findByText("CN-0001");
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toEqual([
      "Number",
      "Invoice",
      "Customer",
      "Issued",
      "Status",
      "Total",
    ]);
    expect(cells(rows()[0])).toEqual(["CN-0001", "INV-0007", "Acme Ltd", "20/04/2026", "ISSUED", "EUR 1.234,50"]);
    expect(cells(rows()[1])).toEqual(["CN-0002", "INV-0009", "Bolt Ltd", "02/05/2026", "DRAFT", "EUR 99,00"]);
  });

  it.each<[string, string, string, string[]]>([
    ["the Issued filter", "Issued", "", ["CN-0001"]],
    ["the Draft filter", "Draft", "", ["CN-0002"]],
    ["a search for the invoice number", "All", "inv-0009", ["CN-0002"]],
    ["a search for the customer", "All", "acme", ["CN-0001"]],
  ])("%s sends its filter and shows what matches", async (_name, statusButton, search, expected) => {
    const { filters } = backend();
    const user = show();
    await screen.findByText("CN-0001");
    await user.click(screen.getByRole("button", { name: statusButton }));
    if (search) await user.type(screen.getByRole("searchbox"), search);
    await waitFor(() => expect(rows().map((r) => r.querySelector("td")!.textContent)).toEqual(expected));
    const status = statusButton === "All" ? "" : statusButton.toLowerCase();
    expect(filters().at(-1)).toEqual({ status, customerId: 0, invoiceId: 0, search });
    expect(screen.getByRole("button", { name: statusButton }).getAttribute("aria-pressed")).toBe("true");
  });

  it("opens a note from its row", async () => {
    backend();
    const user = show();
    await user.click(await screen.findByText("CN-0002"));
    expect(await screen.findByText("editor for 2")).toBeTruthy();
  });

  it("says how to start one when there is none, and no matches under a filter", async () => {
    backend(() => ({ total: 0, creditNotes: [] }) as never);
    const user = show();
    expect(await screen.findByText(/Open a sent invoice and choose Issue credit note/)).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Draft" }));
    expect(await screen.findByText("No matches.")).toBeTruthy();
  });

  it("shows the backend's refusal in place of the list", async () => {
    backend(() => {
      throw new BackendError("credit notes could not be read: disk I/O error");
    });
    show();
    expect((await screen.findByRole("alert")).textContent).toContain("disk I/O error");
  });
});
