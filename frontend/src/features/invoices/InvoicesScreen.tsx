import { memo, useCallback, useMemo, useState, type KeyboardEvent } from "react";
import { Link, useNavigate } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { Plus } from "lucide-react";
import { Button } from "../../components/Button";
import { ListState } from "../../components/ListState";
import { PageHeader } from "../../components/PageHeader";
import { PlaceholderRow } from "../../components/PlaceholderRow";
import { ReadinessBanner } from "../../components/ReadinessBanner";
import { StatusBadge } from "../../components/StatusBadge";
import type { Invoice, InvoiceFilter } from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { formatAmount, formatDate } from "../../lib/format";
import { usePagedList, usePageWindow, type PagedList } from "../../lib/pages";
import { queries } from "../../lib/queries";
import { useScrollbarWidth } from "../../lib/useScrollbarWidth";
import { SpacerRow } from "../../components/SpacerRow";

const STATUS_FILTERS: { label: string; value: string }[] = [
  { label: "All", value: "" },
  { label: "Draft", value: "draft" },
  { label: "Sent", value: "sent" },
  { label: "Overdue", value: "overdue" },
  { label: "Paid", value: "paid" },
  { label: "Void", value: "void" },
];

// Rows and the header have fixed heights, so the list can place any row without measuring it.
const ROW_HEIGHT = 44;
const HEADER_HEIGHT = 36;
const OVERSCAN = 8;
const COLUMNS = 7;

export function InvoicesScreen() {
  const [search, setSearch] = useState("");
  const [status, setStatus] = useState("");
  const filter = useMemo<InvoiceFilter>(() => ({ status, customerId: 0, search }), [status, search]);
  // The rows of the last read stay up while the next one runs, so typing never blanks the list.
  const list = usePagedList(filter, queries.invoicePage);
  // Read here, not in the table, which is built anew for every result.
  const { data: regional } = useQuery(queries.regional());
  const navigate = useNavigate();
  // The empty text speaks of the rows on screen, not of a search still being read.
  const filtered = list.shown.search.trim() !== "" || list.shown.status !== "";

  return (
    <div className="flex h-full min-h-0 flex-col">
      <PageHeader
        title="Invoices"
        description="Create, send, and track payments."
        search={{ value: search, onChange: setSearch, placeholder: "Search number or customer…" }}
        actions={
          <Link
            to="/invoices/new"
            className="inline-flex h-9 items-center gap-2 rounded-lg bg-accent px-3.5 text-sm font-medium text-white shadow-sm transition-colors hover:bg-accent-deep [&_svg]:size-4"
          >
            <Plus aria-hidden="true" />
            New invoice
          </Link>
        }
      />
      <ReadinessBanner />
      <div role="group" aria-label="Status" className="flex shrink-0 flex-wrap gap-1 px-8 pt-5 pb-4">
        {STATUS_FILTERS.map((f) => {
          const selected = f.value === status;
          return (
            <button
              key={f.label}
              type="button"
              aria-pressed={selected}
              onClick={() => setStatus(f.value)}
              className={cn(
                "h-8 rounded-lg px-3 text-[13px] font-medium transition-colors",
                selected
                  ? "bg-accent-soft text-accent-deep ring-1 ring-accent/25 ring-inset"
                  : "text-muted hover:bg-ink/[0.04] hover:text-ink",
              )}
            >
              {f.label}
            </button>
          );
        })}
      </div>
      <div className="flex min-h-0 flex-1 flex-col px-8 pb-6">
        <ListState
          isLoading={list.isLoading}
          error={list.error}
          isEmpty={list.total === 0}
          empty={
            filtered ? (
              "No matches."
            ) : (
              <div className="flex flex-col items-center gap-1 py-6">
                <p className="text-[15px] font-medium text-ink">No invoices yet.</p>
                <p>Create one to send, print, and track payments.</p>
                <div className="mt-4">
                  <Button variant="accent" onClick={() => navigate("/invoices/new")}>
                    <Plus aria-hidden="true" />
                    New invoice
                  </Button>
                </div>
              </div>
            )
          }
        >
          <InvoiceTable
            key={list.tableKey}
            list={list}
            dateFormat={regional?.dateFormat}
            numberFormat={regional?.numberFormat}
          />
        </ListState>
      </div>
    </div>
  );
}

/** Only the rows in view (and a few either side) are in the page; the rest are space. */
interface InvoiceTableProps {
  list: PagedList<InvoiceFilter, Invoice>;
  dateFormat: string | undefined;
  numberFormat: string | undefined;
}

function InvoiceTable({ list, dateFormat, numberFormat }: InvoiceTableProps) {
  const navigate = useNavigate();
  const { scrollRef, items, before, after } = usePageWindow({
    total: list.total,
    rowHeight: ROW_HEIGHT,
    overscan: OVERSCAN,
    onView: list.onView,
    onTop: list.onTop,
  });
  const open = useCallback((id: number) => navigate(`/invoices/${id}`), [navigate]);
  const scrollbar = useScrollbarWidth(scrollRef);

  // The header is a table of its own above the scroll box: a sticky header
  // inside it makes the engine repaint the whole box on every scrolled frame.
  // The table's size comes from the screen, never from its rows, so it is
  // contained: a scrolled frame lays out and paints nothing outside it.
  return (
    <div
      role="table"
      aria-label="Invoices"
      aria-rowcount={list.total + 1}
      className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-xl border border-line [contain:strict]"
    >
      {/* Two layout tables, one table to assistive technology: the roles say so. */}
      <table role="presentation" className={tableClass} style={{ width: `calc(100% - ${scrollbar}px)` }}>
        <Columns />
        <thead role="rowgroup">
          <tr role="row" aria-rowindex={1}>
            <HeaderCell>Number</HeaderCell>
            <HeaderCell>Customer</HeaderCell>
            <HeaderCell>Issued</HeaderCell>
            <HeaderCell>Due</HeaderCell>
            <HeaderCell right>Total</HeaderCell>
            <HeaderCell right>Balance</HeaderCell>
            <HeaderCell>Status</HeaderCell>
          </tr>
        </thead>
      </table>
      <div
        ref={scrollRef}
        data-testid="invoice-list"
        aria-busy={list.pending || undefined}
        tabIndex={-1}
        className="min-h-0 flex-1 overflow-auto overscroll-contain [overflow-anchor:none]"
      >
        <table role="presentation" className={tableClass}>
          <Columns />
          <tbody role="rowgroup">
            <SpacerRow height={before} columns={COLUMNS} />
            {items.map((item) => {
              const invoice = list.rowAt(item.index);
              // Keyed by position: after a change two pages read at different moments may briefly share a row.
              return invoice ? (
                <InvoiceRow
                  key={item.index}
                  invoice={invoice}
                  index={item.index}
                  dateFormat={dateFormat}
                  numberFormat={numberFormat}
                  onOpen={open}
                />
              ) : (
                <PlaceholderRow
                  key={item.index}
                  index={item.index}
                  columns={COLUMNS}
                  height={ROW_HEIGHT}
                  testId="invoice-row-placeholder"
                />
              );
            })}
            <SpacerRow height={after} columns={COLUMNS} />
          </tbody>
        </table>
      </div>
    </div>
  );
}

const tableClass = "w-full table-fixed border-separate border-spacing-0 text-sm";

function Columns() {
  return (
    <colgroup>
      <col className="w-[14%]" />
      <col />
      <col className="w-[11%]" />
      <col className="w-[11%]" />
      <col className="w-[15%]" />
      <col className="w-[15%]" />
      <col className="w-[11%]" />
    </colgroup>
  );
}

function HeaderCell({ right, children }: { right?: boolean; children: string }) {
  return (
    <th
      role="columnheader"
      scope="col"
      style={{ height: HEADER_HEIGHT }}
      className={cn(
        "bg-canvas px-3 text-[11px] font-semibold tracking-[0.06em] text-muted uppercase first:pl-4 last:pr-4",
        "border-b border-line",
        right ? "text-right" : "text-left",
      )}
    >
      {children}
    </th>
  );
}

interface InvoiceRowProps {
  invoice: Invoice;
  index: number;
  dateFormat: string | undefined;
  numberFormat: string | undefined;
  onOpen: (id: number) => void;
}

const cell = "truncate border-b border-line px-3 first:pl-4 last:pr-4";

const InvoiceRow = memo(function InvoiceRow({ invoice: inv, index, dateFormat, numberFormat, onOpen }: InvoiceRowProps) {
  const onKeyDown = (e: KeyboardEvent<HTMLTableRowElement>) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      onOpen(inv.id);
    }
  };
  const owing = Number(inv.balance) > 0;
  return (
    <tr
      role="row"
      data-testid="invoice-row"
      data-invoice-id={inv.id}
      data-index={index}
      aria-rowindex={index + 2}
      tabIndex={0}
      onClick={() => onOpen(inv.id)}
      onKeyDown={onKeyDown}
      style={{ height: ROW_HEIGHT }}
      className="hover:bg-canvas/70 focus-visible:bg-accent-soft/40"
    >
      <td role="cell" className={cn(cell, "font-mono text-[13px] font-medium text-ink")}>{inv.number}</td>
      <td role="cell" className={cn(cell, "text-ink")}>{inv.customerName}</td>
      <td role="cell" className={cn(cell, "text-ink-soft")}>{formatDate(inv.issueDate, dateFormat)}</td>
      <td role="cell" className={cn(cell, "text-ink-soft")}>{formatDate(inv.dueDate, dateFormat)}</td>
      <td role="cell" className={cn(cell, "text-right text-ink")}>{formatAmount(inv.currencyCode, inv.total, numberFormat)}</td>
      <td role="cell" className={cn(cell, "text-right", owing ? "text-ink" : "text-muted")}>
        {formatAmount(inv.currencyCode, inv.balance, numberFormat)}
      </td>
      <td role="cell" className={cell}>
        <StatusBadge status={inv.status} />
      </td>
    </tr>
  );
});
