import { useEffect, useMemo } from "react";
import { VirtualTable, type TableColumn } from "../../components/PagedTable";
import type { Statement, StatementLine } from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { formatAmount, formatDate, formatMoney } from "../../lib/format";
import { useRowWindow } from "../../lib/rowWindow";

// Every row has the same height, so a history of tens of thousands of lines
// is placed without measuring and only the rows in view are in the page.
const ROW_HEIGHT = 40;
const OVERSCAN = 10;

type Row = { kind: "opening" } | { kind: "line"; line: StatementLine } | { kind: "empty" } | { kind: "closing" };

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

const cell = "truncate border-b border-line px-3 first:pl-4 last:pr-4";

// Dates and references keep their width; the description gives way.
const COLUMNS: TableColumn[] = [
  { label: "Date", width: "w-[7rem]" },
  { label: "Reference", width: "w-[7rem]" },
  { label: "Description" },
  { label: "Debit", width: "w-[13%]", right: true },
  { label: "Credit", width: "w-[13%]", right: true },
  { label: "Balance", width: "w-[15%]", right: true },
];

export function StatementTable({ statement, dateFormat, numberFormat }: StatementTableProps) {
  const rows = useMemo(() => rowsOf(statement), [statement]);
  const visible = useRowWindow({ count: rows.length, rowHeight: ROW_HEIGHT, overscan: OVERSCAN });
  // Another customer or period starts at the top; a refresh of the same one stays where it was.
  const { customerId, fromDate, toDate } = statement;
  const { scrollRef } = visible;
  useEffect(() => {
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [scrollRef, customerId, fromDate, toDate]);

  const money = (amount: string) => formatMoney(amount, numberFormat);
  const heading = `${statement.customerName} · ${formatDate(statement.fromDate, dateFormat)} → ${formatDate(statement.toDate, dateFormat)}`;

  const render = (row: Row, index: number) => {
    const common = {
      role: "row",
      "data-testid": "statement-row",
      "aria-rowindex": index + 2,
      style: { height: ROW_HEIGHT },
    };
    switch (row.kind) {
      case "opening":
        return (
          <tr key="opening" {...common} className="bg-canvas/50">
            <td role="cell" className={cn(cell, "text-ink-soft tabular")}>
              {formatDate(statement.fromDate, dateFormat)}
            </td>
            <td role="cell" className={cn(cell, "text-muted")}>
              —
            </td>
            <td role="cell" className={cn(cell, "font-medium text-ink")}>
              Opening balance
            </td>
            <td role="cell" className={cell} />
            <td role="cell" className={cell} />
            <td role="cell" className={cn(cell, "text-right font-mono tabular text-ink")}>
              {money(statement.openingBalance)}
            </td>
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
            <td role="cell" className={cn(cell, "text-ink")}>
              Closing balance
            </td>
            <td role="cell" className={cn(cell, "text-right font-mono tabular")}>
              {money(statement.totalDebits)}
            </td>
            <td role="cell" className={cn(cell, "text-right font-mono tabular")}>
              {money(statement.totalCredits)}
            </td>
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
            <td role="cell" className={cn(cell, "text-ink-soft tabular")}>
              {formatDate(line.date, dateFormat)}
            </td>
            <td role="cell" className={cn(cell, "font-mono text-[13px] text-ink")}>
              {line.reference || "—"}
            </td>
            <td role="cell" className={cn(cell, "text-ink")} title={line.description}>
              {line.description}
            </td>
            <td role="cell" className={cn(cell, "text-right font-mono tabular text-ink")}>
              {debit ? money(line.debit) : ""}
            </td>
            <td role="cell" className={cn(cell, "text-right font-mono tabular text-ink")}>
              {debit ? "" : money(line.credit)}
            </td>
            <td role="cell" className={cn(cell, "text-right font-mono tabular text-ink")}>
              {money(line.runningBalance)}
            </td>
          </tr>
        );
      }
    }
  };

  return (
    <section aria-label="Statement lines" className="flex min-h-[280px] flex-1 flex-col">
      <h2 className="mb-2 text-[15px] font-semibold text-ink">{heading}</h2>
      <VirtualTable
        label={heading}
        columns={COLUMNS}
        rowCount={rows.length}
        rows={visible}
        renderRow={(index) => render(rows[index], index)}
        scrollTestId="statement-scroll"
      />
    </section>
  );
}
