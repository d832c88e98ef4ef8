import { useEffect, useMemo, useState } from "react";
import { Archive, ArchiveRestore, Pencil, Plus, Trash2 } from "lucide-react";
import { Button } from "../../components/Button";
import { useConfirm } from "../../components/Confirm";
import { ListState } from "../../components/ListState";
import { Menu, MenuItem, MenuSeparator } from "../../components/Menu";
import { PageHeader } from "../../components/PageHeader";
import { OpenableRow, PagedTable, type TableColumn } from "../../components/PagedTable";
import * as bridge from "../../lib/bridge";
import type { Customer, CustomerFilter } from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { loadOnUse } from "../../lib/loadOnUse";
import { useWrite } from "../../lib/notify";
import { usePagedList, type PagedList } from "../../lib/pages";
import { keys, queries } from "../../lib/queries";
import { termsText } from "../../lib/terms";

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

const COLUMNS: TableColumn[] = [
  { label: "Name" },
  { label: "Code", width: "w-[14%]" },
  { label: "Email", width: "w-[26%]" },
  { label: "Currency", width: "w-[10%]" },
  { label: "Terms", width: "w-[10%]" },
  { label: "Actions", width: "w-14", unseen: true },
];

function CustomerTable({ list, actions }: { list: PagedList<CustomerFilter, Customer>; actions: RowActions }) {
  return (
    <PagedTable
      list={list}
      label="Customers"
      columns={COLUMNS}
      testId="customer"
      renderRow={(customer, index) => <CustomerRow key={index} customer={customer} index={index} actions={actions} />}
    />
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
  return (
    <OpenableRow
      testId="customer-row"
      index={index}
      onOpen={onOpen}
      data-customer-id={c.id}
      className="transition-colors"
    >
      <td role="cell" className={cn(cell, "px-4 font-medium text-ink")}>
        {c.name}
        {c.isArchived ? (
          <span className="ml-2 rounded-md bg-canvas px-1.5 py-0.5 text-[11px] font-medium text-muted ring-1 ring-line ring-inset">
            archived
          </span>
        ) : null}
      </td>
      <td role="cell" className={cn(cell, "px-3 font-mono text-[13px] text-ink-soft")}>
        {c.code ?? "—"}
      </td>
      <td role="cell" className={cn(cell, "px-3 text-ink-soft")}>
        {c.email ?? "—"}
      </td>
      <td role="cell" className={cn(cell, "px-3 font-mono text-[13px] text-ink-soft")}>
        {c.defaultCurrencyCode}
      </td>
      <td role="cell" className={cn(cell, "px-3 text-ink-soft")}>
        {termsText(c.paymentTermsDays)}
      </td>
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
    </OpenableRow>
  );
}
