import { memo, useCallback, useMemo, useState } from "react";
import { Link, useNavigate } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { Plus } from "lucide-react";
import { Button } from "../../components/Button";
import { ListState } from "../../components/ListState";
import { PageHeader } from "../../components/PageHeader";
import { OpenableRow, PagedTable, type TableColumn } from "../../components/PagedTable";
import { ReadinessBanner } from "../../components/ReadinessBanner";
import { StatusBadge } from "../../components/StatusBadge";
import { StatusFilter, type StatusChoice } from "../../components/StatusFilter";
import type { Invoice, InvoiceFilter } from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { formatAmount, formatDate } from "../../lib/format";
import { usePagedList, type PagedList } from "../../lib/pages";
import { queries } from "../../lib/queries";

const STATUS_FILTERS: StatusChoice[] = [
  { label: "All", value: "" },
  { label: "Draft", value: "draft" },
  { label: "Sent", value: "sent" },
  { label: "Overdue", value: "overdue" },
  { label: "Paid", value: "paid" },
  { label: "Void", value: "void" },
];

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
      <StatusFilter choices={STATUS_FILTERS} value={status} onChange={setStatus} />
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

interface InvoiceTableProps {
  list: PagedList<InvoiceFilter, Invoice>;
  dateFormat: string | undefined;
  numberFormat: string | undefined;
}

const COLUMNS: TableColumn[] = [
  { label: "Number", width: "w-[14%]" },
  { label: "Customer" },
  { label: "Issued", width: "w-[11%]" },
  { label: "Due", width: "w-[11%]" },
  { label: "Total", width: "w-[15%]", right: true },
  { label: "Balance", width: "w-[15%]", right: true },
  { label: "Status", width: "w-[11%]" },
];

function InvoiceTable({ list, dateFormat, numberFormat }: InvoiceTableProps) {
  const navigate = useNavigate();
  const open = useCallback((id: number) => navigate(`/invoices/${id}`), [navigate]);
  const row = { dateFormat, numberFormat, onOpen: open };
  return (
    <PagedTable
      list={list}
      label="Invoices"
      columns={COLUMNS}
      testId="invoice"
      renderRow={(invoice, index) => <InvoiceRow key={index} invoice={invoice} index={index} {...row} />}
    />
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

const InvoiceRow = memo(function InvoiceRow({
  invoice: inv,
  index,
  dateFormat,
  numberFormat,
  onOpen,
}: InvoiceRowProps) {
  const owing = Number(inv.balance) > 0;
  return (
    <OpenableRow testId="invoice-row" index={index} onOpen={() => onOpen(inv.id)} data-invoice-id={inv.id}>
      <td role="cell" className={cn(cell, "font-mono text-[13px] font-medium text-ink")}>
        {inv.number}
      </td>
      <td role="cell" className={cn(cell, "text-ink")}>
        {inv.customerName}
      </td>
      <td role="cell" className={cn(cell, "text-ink-soft")}>
        {formatDate(inv.issueDate, dateFormat)}
      </td>
      <td role="cell" className={cn(cell, "text-ink-soft")}>
        {formatDate(inv.dueDate, dateFormat)}
      </td>
      <td role="cell" className={cn(cell, "text-right text-ink")}>
        {formatAmount(inv.currencyCode, inv.total, numberFormat)}
      </td>
      <td role="cell" className={cn(cell, "text-right", owing ? "text-ink" : "text-muted")}>
        {formatAmount(inv.currencyCode, inv.balance, numberFormat)}
      </td>
      <td role="cell" className={cell}>
        <StatusBadge status={inv.status} />
      </td>
    </OpenableRow>
  );
});
