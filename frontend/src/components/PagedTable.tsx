// The long tables of the list screens: only the rows in view (and a few
// either side) are in the page, the rest are space.
import type { HTMLAttributes, KeyboardEvent, ReactNode } from "react";
import { cn } from "../lib/cn";
import { usePageWindow, type PagedList } from "../lib/pages";
import type { RowWindow } from "../lib/rowWindow";
import { useScrollbarWidth } from "../lib/useScrollbarWidth";
import { PlaceholderRow } from "./PlaceholderRow";
import { SpacerRow } from "./SpacerRow";

export interface TableColumn {
  label: string;
  /** The column's width class; a column without one takes what the others leave. */
  width?: string;
  right?: boolean;
  /** Named for assistive technology only. */
  unseen?: boolean;
}

// Rows and the header have fixed heights, so a table can place any row without measuring it.
const HEADER_HEIGHT = 36;
/** The height of a list screen's row. */
export const LIST_ROW_HEIGHT = 44;
const LIST_OVERSCAN = 8;
const tableClass = "w-full table-fixed border-separate border-spacing-0 text-sm";

function Columns({ columns }: { columns: readonly TableColumn[] }) {
  return (
    <colgroup>
      {columns.map((c) => (
        <col key={c.label} className={c.width} />
      ))}
    </colgroup>
  );
}

function HeaderCell({ column }: { column: TableColumn }) {
  return (
    <th
      role="columnheader"
      scope="col"
      style={{ height: HEADER_HEIGHT }}
      className={cn(
        "bg-canvas px-3 text-[11px] font-semibold tracking-[0.06em] text-muted uppercase first:pl-4 last:pr-4",
        "border-b border-line",
        column.right ? "text-right" : "text-left",
      )}
    >
      {column.unseen ? <span className="sr-only">{column.label}</span> : column.label}
    </th>
  );
}

export interface VirtualTableProps {
  label: string;
  columns: readonly TableColumn[];
  /** The rows of the whole table, the header not counted. */
  rowCount: number;
  rows: RowWindow;
  /** The row at a position, with its key. */
  renderRow: (index: number) => ReactNode;
  scrollTestId: string;
  /** The rows on screen are about to be replaced. */
  busy?: boolean;
}

/**
 * A table of rows of one height in a scroll box. The header is a table of
 * its own above the scroll box: a sticky header inside it makes the engine
 * repaint the whole box on every scrolled frame. The table's size comes from
 * the screen, never from its rows, so it is contained: a scrolled frame lays
 * out and paints nothing outside it.
 */
export function VirtualTable({ label, columns, rowCount, rows, renderRow, scrollTestId, busy }: VirtualTableProps) {
  const { scrollRef, items, before, after } = rows;
  const scrollbar = useScrollbarWidth(scrollRef);
  return (
    <div
      role="table"
      aria-label={label}
      aria-rowcount={rowCount + 1}
      className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-xl border border-line [contain:strict]"
    >
      {/* Two layout tables, one table to assistive technology: the roles say so. */}
      <table role="presentation" className={tableClass} style={{ width: `calc(100% - ${scrollbar}px)` }}>
        <Columns columns={columns} />
        <thead role="rowgroup">
          <tr role="row" aria-rowindex={1}>
            {columns.map((c) => (
              <HeaderCell key={c.label} column={c} />
            ))}
          </tr>
        </thead>
      </table>
      <div
        ref={scrollRef}
        data-testid={scrollTestId}
        aria-busy={busy || undefined}
        tabIndex={-1}
        className="min-h-0 flex-1 overflow-auto overscroll-contain [overflow-anchor:none]"
      >
        <table role="presentation" className={tableClass}>
          <Columns columns={columns} />
          <tbody role="rowgroup">
            <SpacerRow height={before} columns={columns.length} />
            {items.map((item) => renderRow(item.index))}
            <SpacerRow height={after} columns={columns.length} />
          </tbody>
        </table>
      </div>
    </div>
  );
}

export interface PagedTableProps<F, T> {
  list: PagedList<F, T>;
  label: string;
  columns: readonly TableColumn[];
  /** A row that has arrived, LIST_ROW_HEIGHT high and keyed by its position. */
  renderRow: (row: T, index: number) => ReactNode;
  /** Names the scroll box (`…-list`) and the rows still being read (`…-row-placeholder`) for tests. */
  testId: string;
}

/** A table of a list read a page at a time: rows whose page is not there yet hold their place. */
export function PagedTable<F, T>({ list, label, columns, renderRow, testId }: PagedTableProps<F, T>) {
  const rows = usePageWindow({
    total: list.total,
    rowHeight: LIST_ROW_HEIGHT,
    overscan: LIST_OVERSCAN,
    onView: list.onView,
    onTop: list.onTop,
  });
  return (
    <VirtualTable
      label={label}
      columns={columns}
      scrollTestId={`${testId}-list`}
      rowCount={list.total}
      rows={rows}
      busy={list.pending}
      renderRow={(index) => {
        const row = list.rowAt(index);
        // Keyed by position: after a change two pages read at different moments may briefly share a row.
        return row ? (
          renderRow(row, index)
        ) : (
          <PlaceholderRow
            key={index}
            index={index}
            columns={columns.length}
            height={LIST_ROW_HEIGHT}
            testId={`${testId}-row-placeholder`}
          />
        );
      }}
    />
  );
}

export interface OpenableRowProps extends HTMLAttributes<HTMLTableRowElement> {
  /** The row's position in the whole list. */
  index: number;
  onOpen: () => void;
  /** Names the row for tests (`data-testid`). */
  testId: string;
}

/** A list row that opens its record on a click, Enter or Space. */
export function OpenableRow({ index, onOpen, testId, className, children, ...rest }: OpenableRowProps) {
  const onKeyDown = (e: KeyboardEvent<HTMLTableRowElement>) => {
    // A key pressed on a button inside the row is that button's.
    if (e.target !== e.currentTarget) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      onOpen();
    }
  };
  return (
    <tr
      role="row"
      data-testid={testId}
      data-index={index}
      aria-rowindex={index + 2}
      tabIndex={0}
      onClick={onOpen}
      onKeyDown={onKeyDown}
      style={{ height: LIST_ROW_HEIGHT }}
      className={cn("hover:bg-canvas/70 focus-visible:bg-accent-soft/40", className)}
      {...rest}
    >
      {children}
    </tr>
  );
}
