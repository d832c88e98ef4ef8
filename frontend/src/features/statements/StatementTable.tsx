import { useCallback, useEffect, useMemo, useRef } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import type { Statement, StatementLine } from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { formatAmount, formatDate, formatMoney } from "../../lib/format";
import { useScrollbarWidth } from "../../lib/useScrollbarWidth";
import { SpacerRow } from "../../components/SpacerRow";

// Every row has the same height, so a history of tens of thousands of lines
// is placed without measuring and only the rows in view are in the page.
const ROW_HEIGHT = 40;
const HEADER_HEIGHT = 36;
const OVERSCAN = 10;
const rowHeight = () => ROW_HEIGHT;

type Row =
  | { kind: "opening" }
  | { kind: "line"; line: StatementLine }
  | { kind: "empty" }
  | { kind: "closing" };

function rowsOf(statement: Statement): Row[] {
  const lines = statement.lines ?? [];
  const middle: Row[] = lines.length === 0 ? [{ kind: "empty" }] : lines.map((line) => ({ kind: "line", line }));
  return [{ kind: "opening" }, ...middle, { kind: "closing" }];
}

export interface StatementTableProps {
  statement: Statement;
  dateFormat: string | undefined;
  numberFormat: string | undefined;
}

const tableClass = "w-full table-fixed border-separate border-spacing-0 text-sm";
const cell = "truncate border-b border-line px-3 first:pl-4 last:pr-4";

function Columns() {
  return (
    <colgroup>
      {/* Dates and references keep their width; the description gives way. */}
      <col className="w-[7rem]" />
      <col className="w-[7rem]" />
      <col />
      <col className="w-[13%]" />
      <col className="w-[13%]" />
      <col className="w-[15%]" />
    </colgroup>
  );
}

export function StatementTable({ statement, dateFormat, numberFormat }: StatementTableProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const rows = useMemo(() => rowsOf(statement), [statement]);
  const getItemKey = useCallback((index: number) => index, []);
  // eslint-disable-next-line react-hooks/incompatible-library -- the build has no React Compiler, so nothing memoises the virtualiser's functions
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: rowHeight,
    getItemKey,
    overscan: OVERSCAN,
  });
  const scrollbar = useScrollbarWidth(scrollRef);
  // Another customer or period starts at the top; a refresh of the same one stays where it was.
  const { customerId, fromDate, toDate } = statement;
  useEffect(() => {
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [customerId, fromDate, toDate]);
  const items = virtualizer.getVirtualItems();
  const total = virtualizer.getTotalSize();
  const before = items.length > 0 ? items[0].start : 0;
  const after = items.length > 0 ? total - items[items.length - 1].end : 0;

  const money = (amount: string) => formatMoney(amount, numberFormat);
  const heading = `${statement.customerName} · ${formatDate(statement.fromDate, dateFormat)} → ${formatDate(statement.toDate, dateFormat)}`;

  const render = (row: Row, index: number) => {
    const common = { role: "row", "data-testid": "statement-row", "aria-rowindex": index + 2, style: { height: ROW_HEIGHT } };
    switch (row.kind) {
      case "opening":
        return (
          <tr key="opening" {...common} className="bg-canvas/50">
            <td role="cell" className={cn(cell, "text-ink-soft tabular")}>{formatDate(statement.fromDate, dateFormat)}</td>
            <td role="cell" className={cn(cell, "text-muted")}>—</td>
            <td role="cell" className={cn(cell, "font-medium text-ink")}>Opening balance</td>
            <td role="cell" className={cell} />
            <td role="cell" className={cell} />
            <td role="cell" className={cn(cell, "text-right font-mono tabular text-ink")}>{money(statement.openingBalance)}</td>
          </tr>
        );
      case "empty":
        return (
          <tr key="empty" {...common}>
            <td role="cell" colSpan={6} className={cn(cell, "text-center text-muted")}>
              No invoices or payments in this period.
            </td>
          </tr>
        );
      case "closing":
        return (
          <tr key="closing" {...common} className="bg-canvas/50 font-semibold">
            <td role="cell" className={cell} />
            <td role="cell" className={cell} />
            <td role="cell" className={cn(cell, "text-ink")}>Closing balance</td>
            <td role="cell" className={cn(cell, "text-right font-mono tabular")}>{money(statement.totalDebits)}</td>
            <td role="cell" className={cn(cell, "text-right font-mono tabular")}>{money(statement.totalCredits)}</td>
            <td role="cell" className={cn(cell, "text-right font-mono tabular text-ink")}>
              {formatAmount(statement.currencyCode, statement.closingBalance, numberFormat)}
            </td>
          </tr>
        );
      case "line": {
        const { line } = row;
        const debit = line.direction === "debit";
        return (
          <tr key={index} {...common}>
            <td role="cell" className={cn(cell, "text-ink-soft tabular")}>{formatDate(line.date, dateFormat)}</td>
            <td role="cell" className={cn(cell, "font-mono text-[13px] text-ink")}>{line.reference || "—"}</td>
            <td role="cell" className={cn(cell, "text-ink")} title={line.description}>
              {line.description}
            </td>
            <td role="cell" className={cn(cell, "text-right font-mono tabular text-ink")}>{debit ? money(line.debit) : ""}</td>
            <td role="cell" className={cn(cell, "text-right font-mono tabular text-ink")}>{debit ? "" : money(line.credit)}</td>
            <td role="cell" className={cn(cell, "text-right font-mono tabular text-ink")}>{money(line.runningBalance)}</td>
          </tr>
        );
      }
    }
  };

  return (
    <section aria-label="Statement lines" className="flex min-h-[280px] flex-1 flex-col">
      <h2 className="mb-2 text-[15px] font-semibold text-ink">{heading}</h2>
      <div
        role="table"
        aria-label={heading}
        aria-rowcount={rows.length + 1}
        className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-xl border border-line [contain:strict]"
      >
        <table role="presentation" className={tableClass} style={{ width: `calc(100% - ${scrollbar}px)` }}>
          <Columns />
          <thead role="rowgroup">
            <tr role="row" aria-rowindex={1}>
              {["Date", "Reference", "Description", "Debit", "Credit", "Balance"].map((label, i) => (
                <th
                  key={label}
                  role="columnheader"
                  scope="col"
                  style={{ height: HEADER_HEIGHT }}
                  className={cn(
                    "border-b border-line bg-canvas px-3 text-[11px] font-semibold tracking-[0.06em] text-muted uppercase first:pl-4 last:pr-4",
                    i >= 3 ? "text-right" : "text-left",
                  )}
                >
                  {label}
                </th>
              ))}
            </tr>
          </thead>
        </table>
        <div
          ref={scrollRef}
          data-testid="statement-scroll"
          tabIndex={-1}
          className="min-h-0 flex-1 overflow-auto overscroll-contain [overflow-anchor:none]"
        >
          <table role="presentation" className={tableClass}>
            <Columns />
            <tbody role="rowgroup">
              <SpacerRow height={before} columns={6} />
              {items.map((item) => render(rows[item.index], item.index))}
              <SpacerRow height={after} columns={6} />
            </tbody>
          </table>
        </div>
      </div>
    </section>
  );
}
