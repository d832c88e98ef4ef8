import { useState, type KeyboardEvent } from "react";
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { Archive, ArchiveRestore, Pencil, Plus, Trash2 } from "lucide-react";
import { Button } from "../../components/Button";
import { useConfirm } from "../../components/Confirm";
import { ListState } from "../../components/ListState";
import { Menu, MenuItem, MenuSeparator } from "../../components/Menu";
import { PageHeader } from "../../components/PageHeader";
import * as bridge from "../../lib/bridge";
import type { Customer } from "../../lib/bridge";
import { useWrite } from "../../lib/notify";
import { keys, queries } from "../../lib/queries";
import { CustomerDialog } from "./CustomerDialog";
import { termsText } from "./customerForm";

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

  // The rows stay while the next search is read, so typing does not blank the table.
  const list = useQuery({ ...queries.customers({ search, includeArchived }), placeholderData: keepPreviousData });
  const customers = list.data ?? [];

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

  const count = list.data
    ? `${customers.length} ${customers.length === 1 ? "customer" : "customers"}`
    : "";

  return (
    <>
      <PageHeader
        title="Customers"
        description="The people you invoice."
        search={{ value: search, onChange: setSearch, placeholder: "Search name, code, email…" }}
        actions={newButton}
      />
      <div className="px-8 pt-5 pb-8">
        <div className="mb-3 flex min-h-6 items-center justify-between gap-4 text-[13px]">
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
          isEmpty={customers.length === 0}
          empty={
            search.trim() !== "" ? (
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
          <div className="overflow-hidden rounded-xl border border-line">
            <table className="w-full table-fixed text-sm">
              <colgroup>
                <col />
                <col className="w-[14%]" />
                <col className="w-[26%]" />
                <col className="w-[10%]" />
                <col className="w-[10%]" />
                <col className="w-14" />
              </colgroup>
              <thead className="bg-canvas text-left text-[11px] font-semibold tracking-[0.06em] text-muted uppercase">
                <tr className="h-9 border-b border-line">
                  <th className="px-4 font-semibold">Name</th>
                  <th className="px-3 font-semibold">Code</th>
                  <th className="px-3 font-semibold">Email</th>
                  <th className="px-3 font-semibold">Currency</th>
                  <th className="px-3 font-semibold">Terms</th>
                  <th className="px-2">
                    <span className="sr-only">Actions</span>
                  </th>
                </tr>
              </thead>
              <tbody>
                {customers.map((c) => (
                  <CustomerRow
                    key={c.id}
                    customer={c}
                    onOpen={() => open(c)}
                    onArchive={() => archive.mutate({ id: c.id, archived: !c.isArchived })}
                    onDelete={() => void askDelete(c)}
                    archiving={archive.isPending && archive.variables?.id === c.id}
                    deleting={remove.isPending && remove.variables === c.id}
                  />
                ))}
              </tbody>
            </table>
          </div>
        </ListState>
      </div>
      {editing ? (
        <CustomerDialog key={editing.opening} customer={editing.customer} onClose={() => setEditing(null)} />
      ) : null}
    </>
  );
}

interface CustomerRowProps {
  customer: Customer;
  onOpen: () => void;
  onArchive: () => void;
  onDelete: () => void;
  archiving: boolean;
  deleting: boolean;
}

function CustomerRow({ customer: c, onOpen, onArchive, onDelete, archiving, deleting }: CustomerRowProps) {
  const onKeyDown = (e: KeyboardEvent<HTMLTableRowElement>) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      onOpen();
    }
  };
  return (
    <tr
      tabIndex={0}
      data-customer-id={c.id}
      onClick={onOpen}
      onKeyDown={onKeyDown}
      className="h-11 border-b border-line last:border-b-0 transition-colors hover:bg-canvas/70 focus-visible:bg-accent-soft/40"
    >
      <td className="truncate px-4 font-medium text-ink">
        {c.name}
        {c.isArchived ? (
          <span className="ml-2 rounded-md bg-canvas px-1.5 py-0.5 text-[11px] font-medium text-muted ring-1 ring-line ring-inset">
            archived
          </span>
        ) : null}
      </td>
      <td className="truncate px-3 font-mono text-[13px] text-ink-soft">{c.code ?? "—"}</td>
      <td className="truncate px-3 text-ink-soft">{c.email ?? "—"}</td>
      <td className="px-3 font-mono text-[13px] text-ink-soft">{c.defaultCurrencyCode}</td>
      <td className="px-3 text-ink-soft">{termsText(c.paymentTermsDays)}</td>
      {/* The menu lives in the row but is not part of the row's click. */}
      <td className="px-2 text-right" onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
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
