import { memo, useCallback, useMemo, useState } from "react";
import { useNavigate } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { ListState } from "../../components/ListState";
import { PageHeader } from "../../components/PageHeader";
import { OpenableRow, PagedTable, type TableColumn } from "../../components/PagedTable";
import { StatusBadge } from "../../components/StatusBadge";
import { StatusFilter, type StatusChoice } from "../../components/StatusFilter";
import type { CreditNote, CreditNoteFilter } from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { formatAmount, formatDate } from "../../lib/format";
import { usePagedList, type PagedList } from "../../lib/pages";
import { queries } from "../../lib/queries";

const STATUS_FILTERS: StatusChoice[] = [
  { label: "All", value: "" },
  { label: "Draft", value: "draft" },
  { label: "Issued", value: "issued" },
];

export function CreditNotesScreen() {
  const [search, setSearch] = useState("");
  const [status, setStatus] = useState("");
  const filter = useMemo<CreditNoteFilter>(() => ({ status, customerId: 0, invoiceId: 0, search }), [status, search]);
  const list = usePagedList(filter, queries.creditNotePage);
  const { data: regional } = useQuery(queries.regional());
  const filtered = list.shown.search.trim() !== "" || list.shown.status !== "";

  return (
    <div className="flex h-full min-h-0 flex-col">
      <PageHeader
        title="Credit notes"
        description="Corrections and cancellations of sent invoices. Start one from its invoice."
        search={{ value: search, onChange: setSearch, placeholder: "Search number, invoice or customer…" }}
      />
      <StatusFilter choices={STATUS_FILTERS} value={status} onChange={setStatus} />
      <div className="flex min-h-0 flex-1 flex-col px-8 pb-6">
        <ListState
          isLoading={list.isLoading}
          error={list.error}
          isEmpty={list.total === 0}
          empty={
            filtered
              ? "No matches."
              : "No credit notes yet. Open a sent invoice and choose Issue credit note to correct or cancel it."
          }
        >
          <CreditNoteTable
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

interface CreditNoteTableProps {
  list: PagedList<CreditNoteFilter, CreditNote>;
  dateFormat: string | undefined;
  numberFormat: string | undefined;
}

const COLUMNS: TableColumn[] = [
  { label: "Number", width: "w-[14%]" },
  { label: "Invoice", width: "w-[14%]" },
  { label: "Customer" },
  { label: "Issued", width: "w-[12%]" },
  { label: "Status", width: "w-[11%]" },
  { label: "Total", width: "w-[16%]", right: true },
];

function CreditNoteTable({ list, dateFormat, numberFormat }: CreditNoteTableProps) {
  const navigate = useNavigate();
  const open = useCallback((id: number) => navigate(`/credit-notes/${id}`), [navigate]);
  return (
    <PagedTable
      list={list}
      label="Credit notes"
      columns={COLUMNS}
      testId="credit-note"
      renderRow={(note, index) => (
        <CreditNoteRow
          key={index}
          note={note}
          index={index}
          dateFormat={dateFormat}
          numberFormat={numberFormat}
          onOpen={open}
        />
      )}
    />
  );
}

interface CreditNoteRowProps {
  note: CreditNote;
  index: number;
  dateFormat: string | undefined;
  numberFormat: string | undefined;
  onOpen: (id: number) => void;
}

const cell = "truncate border-b border-line px-3 first:pl-4 last:pr-4";

const CreditNoteRow = memo(function CreditNoteRow({
  note,
  index,
  dateFormat,
  numberFormat,
  onOpen,
}: CreditNoteRowProps) {
  return (
    <OpenableRow testId="credit-note-row" index={index} onOpen={() => onOpen(note.id)}>
      <td role="cell" className={cn(cell, "font-mono text-[13px] font-medium text-ink")}>
        {note.number}
      </td>
      <td role="cell" className={cn(cell, "font-mono text-[13px] text-ink-soft")}>
        {note.invoiceNumber}
      </td>
      <td role="cell" className={cn(cell, "text-ink")}>
        {note.customerName}
      </td>
      <td role="cell" className={cn(cell, "text-ink-soft")}>
        {formatDate(note.issueDate, dateFormat)}
      </td>
      <td role="cell" className={cell}>
        <StatusBadge status={note.status} />
      </td>
      <td role="cell" className={cn(cell, "text-right text-ink")}>
        {formatAmount(note.currencyCode, note.total, numberFormat)}
      </td>
    </OpenableRow>
  );
});
