import { useMemo, useState, type ReactNode } from "react";
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { Download, ExternalLink, Mail } from "lucide-react";
import { Button } from "../../components/Button";
import { EmailDialog, SMTP_NOTE } from "../../components/EmailDialog";
import { Field, Input, Select } from "../../components/Field";
import { PageHeader } from "../../components/PageHeader";
import { ReadinessBanner } from "../../components/ReadinessBanner";
import { Tooltip } from "../../components/Tooltip";
import * as bridge from "../../lib/bridge";
import type { Statement, StatementFilter } from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { firstOfMonth, today } from "../../lib/dates";
import { errorText } from "../../lib/errors";
import { formatAmount, formatDate } from "../../lib/format";
import { useInFlight } from "../../lib/inFlight";
import { notifyError, notifySuccess, useWrite } from "../../lib/notify";
import { queries } from "../../lib/queries";
import { sendReadiness } from "../../lib/readiness";
import { chosenCustomer, otherCurrencyNote, PRESETS } from "./statementRules";
import { StatementTable } from "./StatementTable";

/** `/statements`: one customer's invoices and payments over a period, with its documents. */
export function StatementsScreen() {
  const [showArchived, setShowArchived] = useState(false);
  const [chosen, setChosen] = useState(0);
  const [from, setFrom] = useState(() => firstOfMonth());
  const [to, setTo] = useState(() => today());
  const [emailing, setEmailing] = useState(false);

  const customers = useQuery({
    ...queries.customers({ search: "", includeArchived: showArchived }),
    placeholderData: keepPreviousData,
  });
  const regional = useQuery(queries.regional()).data;
  const readiness = useQuery(queries.readiness()).data;
  const dateFormat = regional?.dateFormat;
  const numberFormat = regional?.numberFormat;

  // A customer that drops out of the list (archived ones when the box is
  // unticked) gives way to the first one listed; the choice is stored so it
  // does not come back when the box is ticked again.
  const list = customers.isPlaceholderData ? undefined : customers.data;
  const customerId = chosenCustomer(chosen, list);
  if (customerId !== chosen) setChosen(customerId);

  const filter = useMemo<StatementFilter>(() => ({ customerId, fromDate: from, toDate: to }), [customerId, from, to]);
  const statement = useQuery(queries.statement(filter));
  const shown = statement.data && !statement.error ? statement.data : undefined;

  const open = useInFlight();
  const save = useInFlight();
  const openPdf = () =>
    open.run("busy", async () => {
      try {
        await bridge.app.OpenStatementPDF(filter);
      } catch (err) {
        notifyError(err);
      }
    });
  const savePdf = () =>
    save.run("busy", async () => {
      try {
        const path = await bridge.app.SaveStatementPDF(filter);
        if (path) notifySuccess("Statement saved", path);
      } catch (err) {
        notifyError(err);
      }
    });
  const send = useWrite({
    write: (input: bridge.SendStatementInput) => bridge.email.SendStatement(input),
    success: "Statement sent",
  });
  const sending = sendReadiness(readiness);

  let body: ReactNode;
  if (customerId <= 0) body = <Message>Pick a customer to generate a statement.</Message>;
  else if (from === "" || to === "") body = <Message>Choose a From and a To date to see the statement.</Message>;
  else if (statement.isLoading) body = <Message>Loading…</Message>;
  else if (statement.error) body = <Message error>{errorText(statement.error)}</Message>;
  else if (shown) body = <StatementView statement={shown} dateFormat={dateFormat} numberFormat={numberFormat} />;

  const period = shown ? `${formatDate(shown.fromDate, dateFormat)} to ${formatDate(shown.toDate, dateFormat)}` : "";

  return (
    <div className="flex h-full min-h-0 flex-col">
      <PageHeader title="Statements" description="Per-customer statement of invoices and payments over a date range." />
      <ReadinessBanner />
      <div className="flex shrink-0 flex-wrap items-end gap-4 px-8 pt-5">
        <div className="flex w-52 flex-col gap-1.5 lg:w-72">
          <Field label="Customer">
            <Select value={customerId} onChange={(e) => setChosen(Number(e.target.value))}>
              <option value={0}>Select a customer…</option>
              {(customers.data ?? []).map((c) => (
                <option key={c.id} value={c.id}>
                  {c.isArchived ? `${c.name} (archived)` : c.name}
                </option>
              ))}
            </Select>
          </Field>
        </div>
        <label className="flex h-9 items-center gap-2 text-[13px] text-ink-soft">
          <input
            type="checkbox"
            checked={showArchived}
            onChange={(e) => setShowArchived(e.target.checked)}
            className="size-4 accent-accent"
          />
          Show archived
        </label>
        <Field label="From" className="w-36 lg:w-40">
          <Input type="date" value={from} onChange={(e) => setFrom(e.target.value)} />
        </Field>
        <Field label="To" className="w-36 lg:w-40">
          <Input type="date" value={to} onChange={(e) => setTo(e.target.value)} />
        </Field>
        <div className="ml-auto flex items-center gap-2">
          <Button variant="ghost" disabled={!shown || open.busy} onClick={() => void openPdf()}>
            <ExternalLink aria-hidden="true" />
            Open PDF
          </Button>
          <Button variant="ghost" disabled={!shown || save.busy} onClick={() => void savePdf()}>
            <Download aria-hidden="true" />
            Save PDF
          </Button>
          <Tooltip content={sending.allowed ? "Email statement" : sending.reason}>
            <Button variant="accent" disabled={!shown || !sending.allowed} onClick={() => setEmailing(true)}>
              <Mail aria-hidden="true" />
              Email
            </Button>
          </Tooltip>
        </div>
      </div>
      <div role="group" aria-label="Presets" className="flex shrink-0 flex-wrap items-center gap-1 px-8 pt-3 pb-4">
        <span className="mr-2 text-[11px] font-semibold tracking-[0.06em] text-muted uppercase">Presets</span>
        {PRESETS.map((p) => (
          <button
            key={p.label}
            type="button"
            onClick={() => {
              const period = p.period(new Date());
              setFrom(period.from);
              setTo(period.to);
            }}
            className="h-8 rounded-lg px-2.5 text-[13px] font-medium text-muted lg:px-3 transition-colors hover:bg-ink/[0.04] hover:text-ink"
          >
            {p.label}
          </button>
        ))}
      </div>
      <div className="flex min-h-0 flex-1 flex-col px-8 pb-6">{body}</div>

      {shown ? (
        <EmailDialog
          open={emailing}
          onOpenChange={setEmailing}
          title={`Email statement to ${shown.customerName}`}
          description={SMTP_NOTE}
          defaults={{
            to: shown.customerEmail ?? "",
            subject: `Statement for ${shown.customerName}, ${period}`,
            message: `Hi,\n\nPlease find attached your statement covering ${period}.\n\nThank you.\n`,
          }}
          onSend={(v) => send.mutateAsync({ filter, to: v.to, cc: v.cc, subject: v.subject, bodyText: v.message })}
        />
      ) : null}
    </div>
  );
}

function Message({ error, children }: { error?: boolean; children: ReactNode }) {
  return (
    <div
      role={error ? "alert" : undefined}
      className={cn(
        "flex min-h-40 items-center justify-center px-6 text-center text-sm",
        error ? "text-danger" : "text-muted",
      )}
    >
      {children}
    </div>
  );
}

function Tile({ label, value, strong }: { label: string; value: string; strong?: boolean }) {
  return (
    <div
      className={cn(
        "flex min-w-0 flex-col gap-1 rounded-xl border px-3 py-2.5 lg:px-4 lg:py-3",
        strong ? "border-accent/30 bg-accent-soft" : "border-line bg-paper",
      )}
    >
      <span className="text-[11px] font-semibold tracking-[0.06em] text-muted uppercase">{label}</span>
      <span
        data-field={label}
        className={cn(
          "truncate font-mono text-[13px] tabular lg:text-[15px]",
          strong ? "font-semibold text-accent-deep" : "text-ink",
        )}
      >
        {value}
      </span>
    </div>
  );
}

function StatementView({
  statement: s,
  dateFormat,
  numberFormat,
}: {
  statement: Statement;
  dateFormat: string | undefined;
  numberFormat: string | undefined;
}) {
  const amount = (value: string) => formatAmount(s.currencyCode, value, numberFormat);
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-4">
      <div className="grid shrink-0 grid-cols-4 gap-2 lg:gap-3">
        <Tile label="Opening balance" value={amount(s.openingBalance)} />
        <Tile label="Total invoiced" value={amount(s.totalDebits)} />
        <Tile label="Total paid" value={amount(s.totalCredits)} />
        <Tile label="Closing balance" value={amount(s.closingBalance)} strong />
      </div>
      {s.otherCurrencyInvoices > 0 ? (
        <p
          role="note"
          className="shrink-0 rounded-lg border border-warning/30 bg-warning-soft px-4 py-2.5 text-[13px] text-ink-soft"
        >
          {otherCurrencyNote(s.otherCurrencyInvoices, s.currencyCode)}
        </p>
      ) : null}
      <StatementTable statement={s} dateFormat={dateFormat} numberFormat={numberFormat} />
    </div>
  );
}
