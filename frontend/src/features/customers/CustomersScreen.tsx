import { useEffect, useMemo, useState, type KeyboardEvent } from "react";
import { Archive, ArchiveRestore, Pencil, Plus, Trash2 } from "lucide-react";
import { Button } from "../../components/Button";
import { useConfirm } from "../../components/Confirm";
import { ListState } from "../../components/ListState";
import { Menu, MenuItem, MenuSeparator } from "../../components/Menu";
import { PageHeader } from "../../components/PageHeader";
import { PlaceholderRow } from "../../components/PlaceholderRow";
import * as bridge from "../../lib/bridge";
import type { Customer, CustomerFilter } from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { loadOnUse } from "../../lib/loadOnUse";
import { useWrite } from "../../lib/notify";
import { usePagedList, usePageWindow, type PagedList } from "../../lib/pages";
import { keys, queries } from "../../lib/queries";
import { useScrollbarWidth } from "../../lib/useScrollbarWidth";
import { termsText } from "./terms";
import { SpacerRow } from "../../components/SpacerRow";

// Rows and the header have fixed heights, so the list can place any row without measuring it.
const ROW_HEIGHT = 44;
const HEADER_HEIGHT = 36;
const OVERSCAN = 8;
const COLUMNS = 6;

// The form and its checks (zod, the form library) are not needed to draw the
// list, which is the opening screen: they load just after it is up.
const dialog = loadOnUse(() => import("./CustomerDialog").then((m) => m.CustomerDialog));
const loadDialog = dialog.load;
const CustomerDialog = dialog.Component;
const DIALOG_PRELOAD_MS = 1000;

/** Which customer the dialog shows; the opening count gives each opening fresh values. */
interface Editing {
  customer: Customer | null;
  opening: number;
}

export function CustomersScreen() {
  const [search, setSearch] = useState("");
  const [includeArchived, setIncludeArchived] = useState(false);
  const [editing, setEditing] = useState<Editing | null>(null);
  const confirm = useConfirm();
  useEffect(() => {
    const timer = setTimeout(() => void loadDialog(), DIALOG_PRELOAD_MS);
    return () => clearTimeout(timer);
  }, []);

  // The rows stay while the next search is read, so typing does not blank the table.
  const filter = useMemo<CustomerFilter>(() => ({ search, includeArchived }), [search, includeArchived]);
  const list = usePagedList(filter, queries.customerPage);

  const open = (customer: Customer | null) =>
    setEditing((current) => ({ customer, opening: (current?.opening ?? 0) + 1 }));

  const archive = useWrite<{ id: number; archived: boolean }, Customer>({
    write: ({ id, archived }) => bridge.customers.SetArchived(id, archived),
    invalidates: [keys.allCustomers()],
    success: (c) => `"${c.name}" ${c.isArchived ? "archived" : "restored"}`,
  });
  const remove = useWrite<number, void>({
    write: (id) => bridge.customers.Delete(id),
    invalidates: [keys.allCustomers()],
    success: "Customer deleted",
  });

  async function askDelete(customer: Customer) {
    const yes = await confirm({
      title: `Delete ${customer.name}?`,
      description:
        "This cannot be undone. If they have invoices, archive them instead. That keeps the history and pauses their recurring templates.",
      confirmLabel: "Delete customer",
      tone: "danger",
    });
    if (yes) remove.mutate(customer.id);
  }

  const newButton = (
    <Button variant="accent" onClick={() => open(null)}>
      <Plus aria-hidden="true" />
      New customer
    </Button>
  );

  const count = list.isLoading || list.error ? "" : `${list.total} ${list.total === 1 ? "customer" : "customers"}`;

  const actions: RowActions = {
    open,
    archive: (c) => archive.mutate({ id: c.id, archived: !c.isArchived }),
    remove: (c) => void askDelete(c),
    archiving: archive.isPending ? archive.variables?.id : undefined,
    deleting: remove.isPending ? remove.variables : undefined,
  };

  return (
    <div className="flex h-full min-h-0 flex-col">
      <PageHeader
        title="Customers"
        description="The people you invoice."
        search={{ value: search, onChange: setSearch, placeholder: "Search name, code, email…" }}
        actions={newButton}
      />
      <div className="flex min-h-0 flex-1 flex-col px-8 pt-5 pb-8">
        <div className="mb-3 flex min-h-6 shrink-0 items-center justify-between gap-4 text-[13px]">
          <span aria-live="polite" data-field="count" className="text-muted tabular">
            {count}
          </span>
          <label className="flex items-center gap-2 text-ink-soft">
            <input
              type="checkbox"
              checked={includeArchived}
              onChange={(e) => setIncludeArchived(e.target.checked)}
              className="size-4 accent-accent"
            />
            Show archived
          </label>
        </div>
        <ListState
          isLoading={list.isLoading}
          error={list.error}
          isEmpty={list.total === 0}
          empty={
            // The empty text speaks of the rows on screen, not of a search still being read.
            list.shown.search.trim() !== "" ? (
              "No matches."
            ) : (
              <div className="flex flex-col items-center gap-1 py-6">
                <p className="text-[15px] font-medium text-ink">No customers yet.</p>
                <p>Add a customer to start invoicing.</p>
                <div className="mt-4">{newButton}</div>
              </div>
            )
          }
        >
          <CustomerTable key={list.tableKey} list={list} actions={actions} />
        </ListState>
      </div>
      {editing ? (
        <CustomerDialog key={editing.opening} customer={editing.customer} onClose={() => setEditing(null)} />
      ) : null}
    </div>
  );
}

/** What a row's click and menu do, and which customer's write is running. */
interface RowActions {
  open: (customer: Customer) => void;
  archive: (customer: Customer) => void;
  remove: (customer: Customer) => void;
  archiving: number | undefined;
  deleting: number | undefined;
}

const tableClass = "w-full table-fixed border-separate border-spacing-0 text-sm";

function Columns() {
  return (
    <colgroup>
      <col />
      <col className="w-[14%]" />
      <col className="w-[26%]" />
      <col className="w-[10%]" />
      <col className="w-[10%]" />
      <col className="w-14" />
    </colgroup>
  );
}

/** Only the rows in view (and a few either side) are in the page; the rest are space. */
function CustomerTable({ list, actions }: { list: PagedList<CustomerFilter, Customer>; actions: RowActions }) {
  const { scrollRef, items, before, after } = usePageWindow({
    total: list.total,
    rowHeight: ROW_HEIGHT,
    overscan: OVERSCAN,
    onView: list.onView,
    onTop: list.onTop,
  });
  const scrollbar = useScrollbarWidth(scrollRef);
  const header = "border-b border-line bg-canvas text-left text-[11px] font-semibold tracking-[0.06em] text-muted uppercase";

  // The header is a table of its own above the scroll box, as in the invoice list.
  return (
    <div
      role="table"
      aria-label="Customers"
      aria-rowcount={list.total + 1}
      className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-xl border border-line [contain:strict]"
    >
      <table role="presentation" className={tableClass} style={{ width: `calc(100% - ${scrollbar}px)` }}>
        <Columns />
        <thead role="rowgroup">
          <tr role="row" aria-rowindex={1} style={{ height: HEADER_HEIGHT }}>
            <th role="columnheader" scope="col" className={cn(header, "px-4")}>Name</th>
            <th role="columnheader" scope="col" className={cn(header, "px-3")}>Code</th>
            <th role="columnheader" scope="col" className={cn(header, "px-3")}>Email</th>
            <th role="columnheader" scope="col" className={cn(header, "px-3")}>Currency</th>
            <th role="columnheader" scope="col" className={cn(header, "px-3")}>Terms</th>
            <th role="columnheader" scope="col" className={cn(header, "px-2")}>
              <span className="sr-only">Actions</span>
            </th>
          </tr>
        </thead>
      </table>
      <div
        ref={scrollRef}
        data-testid="customer-list"
        aria-busy={list.pending || undefined}
        tabIndex={-1}
        className="min-h-0 flex-1 overflow-auto overscroll-contain [overflow-anchor:none]"
      >
        <table role="presentation" className={tableClass}>
          <Columns />
          <tbody role="rowgroup">
            <SpacerRow height={before} columns={COLUMNS} />
            {items.map((item) => {
              const customer = list.rowAt(item.index);
              // Keyed by position: after a change two pages read at different moments may briefly share a row.
              return customer ? (
                <CustomerRow key={item.index} customer={customer} index={item.index} actions={actions} />
              ) : (
                <PlaceholderRow
                  key={item.index}
                  index={item.index}
                  columns={COLUMNS}
                  height={ROW_HEIGHT}
                  testId="customer-row-placeholder"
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

const cell = "truncate border-b border-line";

interface CustomerRowProps {
  customer: Customer;
  index: number;
  actions: RowActions;
}

function CustomerRow({ customer: c, index, actions }: CustomerRowProps) {
  const onOpen = () => actions.open(c);
  const onArchive = () => actions.archive(c);
  const onDelete = () => actions.remove(c);
  const archiving = actions.archiving === c.id;
  const deleting = actions.deleting === c.id;
  const onKeyDown = (e: KeyboardEvent<HTMLTableRowElement>) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      onOpen();
    }
  };
  return (
    <tr
      role="row"
      tabIndex={0}
      data-testid="customer-row"
      data-customer-id={c.id}
      data-index={index}
      aria-rowindex={index + 2}
      onClick={onOpen}
      onKeyDown={onKeyDown}
      style={{ height: ROW_HEIGHT }}
      className="transition-colors hover:bg-canvas/70 focus-visible:bg-accent-soft/40"
    >
      <td role="cell" className={cn(cell, "px-4 font-medium text-ink")}>
        {c.name}
        {c.isArchived ? (
          <span className="ml-2 rounded-md bg-canvas px-1.5 py-0.5 text-[11px] font-medium text-muted ring-1 ring-line ring-inset">
            archived
          </span>
        ) : null}
      </td>
      <td role="cell" className={cn(cell, "px-3 font-mono text-[13px] text-ink-soft")}>{c.code ?? "—"}</td>
      <td role="cell" className={cn(cell, "px-3 text-ink-soft")}>{c.email ?? "—"}</td>
      <td role="cell" className={cn(cell, "px-3 font-mono text-[13px] text-ink-soft")}>{c.defaultCurrencyCode}</td>
      <td role="cell" className={cn(cell, "px-3 text-ink-soft")}>{termsText(c.paymentTermsDays)}</td>
      {/* The menu lives in the row but is not part of the row's click. */}
      <td
        role="cell"
        className="border-b border-line px-2 text-right"
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => e.stopPropagation()}
      >
        <Menu label={`Actions for ${c.name}`}>
          <MenuItem icon={<Pencil aria-hidden="true" />} onSelect={onOpen}>
            Edit
          </MenuItem>
          {c.isArchived ? (
            <MenuItem icon={<ArchiveRestore aria-hidden="true" />} onSelect={onArchive} disabled={archiving}>
              Restore
            </MenuItem>
          ) : (
            <MenuItem icon={<Archive aria-hidden="true" />} onSelect={onArchive} disabled={archiving}>
              Archive
            </MenuItem>
          )}
          <MenuSeparator />
          <MenuItem icon={<Trash2 aria-hidden="true" />} onSelect={onDelete} disabled={deleting} tone="danger">
            Delete
          </MenuItem>
        </Menu>
      </td>
    </tr>
  );
}
