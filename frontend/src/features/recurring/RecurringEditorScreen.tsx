import { useId, useMemo } from "react";
import { useForm, useWatch } from "react-hook-form";
import { useQuery } from "@tanstack/react-query";
import { useNavigate, useParams } from "react-router";
import { ArrowLeft } from "lucide-react";
import { Button } from "../../components/Button";
import { Card } from "../../components/Card";
import { CurrencyInput, Field, Input, Select, Textarea } from "../../components/Field";
import { notifyInvalidForm } from "../../components/lines/formErrors";
import { LineItemsEditor } from "../../components/lines/LineItemsEditor";
import { TotalsBox } from "../../components/lines/TotalsBox";
import { PageHeader } from "../../components/PageHeader";
import * as bridge from "../../lib/bridge";
import type { RecurringDetail, RecurringInput } from "../../lib/bridge";
import { errorText } from "../../lib/errors";
import { formatDate } from "../../lib/format";
import { useInFlight } from "../../lib/inFlight";
import { useWrite } from "../../lib/notify";
import { keys, queries } from "../../lib/queries";
import { routeId } from "../../lib/routing";
import { centsToNumber, invoiceTotals } from "../../lib/totals";
import { TERMS_CHOICES } from "../customers/customerForm";
import { termsText } from "../customers/terms";
import { customerChoices, customerLabel } from "../invoices/invoiceForm";
import { dayOfMonthChoices, WEEKDAYS } from "./schedule";
import { useTemplateDefaults } from "./templateDefaults";
import {
  newTemplateValues,
  templateInput,
  templateResolver,
  templateValues,
  type TemplateFormValues,
} from "./templateForm";

const ALL_CUSTOMERS = { search: "", includeArchived: true };

/** `/recurring/new` and `/recurring/:id`. */
export function RecurringEditorScreen() {
  const id = routeId(useParams().id);
  return id === undefined ? <TemplateEditor key="new" /> : <StoredTemplate key={id} id={id} />;
}

function BackButton() {
  const navigate = useNavigate();
  return (
    <Button variant="ghost" onClick={() => navigate("/recurring")}>
      <ArrowLeft aria-hidden="true" />
      Back
    </Button>
  );
}

function StoredTemplate({ id }: { id: number }) {
  const valid = Number.isSafeInteger(id) && id > 0;
  const { data, error, isPending } = useQuery(queries.recurring(valid ? id : undefined));
  if (valid && data) return <TemplateEditor detail={data} />;
  return (
    <>
      <PageHeader title="Recurring template" actions={<BackButton />} />
      {!valid || error ? (
        <p role="alert" className="px-8 py-16 text-center text-sm text-danger">
          {valid ? errorText(error) : "Recurring template not found"}
        </p>
      ) : isPending ? (
        <p className="px-8 py-16 text-center text-sm text-muted">Loading…</p>
      ) : null}
    </>
  );
}

function TemplateEditor({ detail }: { detail?: RecurringDetail }) {
  const navigate = useNavigate();
  const formId = useId();
  const template = detail?.template;

  const customers = useQuery(queries.customers(ALL_CUSTOMERS)).data;
  const regional = useQuery(queries.regional()).data;
  const numbering = useQuery(queries.invoiceNumber()).data;
  const numberFormat = regional?.numberFormat;

  const initial = useMemo(() => (detail ? templateValues(detail) : newTemplateValues()), [detail]);
  const form = useForm<TemplateFormValues>({
    defaultValues: initial,
    resolver: templateResolver,
    mode: "onSubmit",
    reValidateMode: "onChange",
  });
  const byId = useMemo(() => new Map((customers ?? []).map((c) => [c.id, c])), [customers]);
  const { customerField, termsField } = useTemplateDefaults(form, {
    isNew: template === undefined,
    regional,
    numbering,
    customers: byId,
  });

  const create = useWrite({
    write: (input: RecurringInput) => bridge.recurring.Create(input),
    invalidates: [keys.recurringList()],
    success: (d) => `Template "${d.template.name}" created`,
    onDone: (d) => navigate(`/recurring/${d.template.id}`, { replace: true }),
  });
  const save = useWrite({
    write: (input: RecurringInput) => bridge.recurring.Update(template!.id, input),
    invalidates: [keys.recurringList(), keys.recurring(template?.id ?? 0)],
    success: (d) => `Template "${d.template.name}" saved`,
    onDone: (d) => form.reset(templateValues(d)),
  });
  const saving = useInFlight();
  const submit = form.handleSubmit(
    (v) =>
      saving.run("busy", async () => {
        try {
          if (template) await save.mutateAsync(templateInput(v));
          else await create.mutateAsync(templateInput(v));
        } catch {
          // Shown as a toast; the form stays as typed.
        }
      }),
    notifyInvalidForm,
  );

  const values = useWatch({ control: form.control }) as TemplateFormValues;
  const preview = invoiceTotals(values.lines ?? []);
  const currency = (values.currencyCode ?? "").trim().toUpperCase();
  const { errors } = form.formState;
  const weekly = values.cadence === "weekly";
  const terms = Number(values.paymentTermsDays);
  const dayChoices = dayOfMonthChoices(template?.dayOfMonth);

  return (
    <div className="flex min-h-full flex-col">
      <PageHeader
        title={template ? `Recurring: ${template.name}` : "New recurring template"}
        description={
          template ? `Next run ${formatDate(template.nextRunDate, regional?.dateFormat)}` : "Generates invoices on a schedule."
        }
        actions={<BackButton />}
      />
      <form
        id={formId}
        noValidate
        onSubmit={submit}
        aria-label={template ? `Recurring: ${template.name}` : "New recurring template"}
        className="mx-auto flex w-full max-w-[1180px] flex-1 flex-col gap-5 px-8 py-6"
      >
        <Card title="Template">
          <div className="grid grid-cols-1 items-start gap-4 md:grid-cols-2">
            <Field label="Name *" error={errors.name?.message}>
              <Input autoComplete="off" placeholder="e.g. Acme monthly retainer" {...form.register("name")} />
            </Field>
            <Field label="Customer *" error={errors.customerId?.message}>
              <Select {...customerField} value={Number(values.customerId ?? 0)}>
                <option value={0}>Select a customer…</option>
                {template && !byId.has(template.customerId) ? (
                  <option value={template.customerId}>{template.customerName}</option>
                ) : null}
                {customerChoices(customers ?? [], template?.customerId ?? 0).map((c) => (
                  <option key={c.id} value={c.id}>
                    {customerLabel(c)}
                  </option>
                ))}
              </Select>
            </Field>
          </div>
        </Card>

        <Card title="Schedule">
          <div className="grid grid-cols-2 items-start gap-4 lg:grid-cols-4">
            <Field label="Cadence *">
              <Select {...form.register("cadence")} value={values.cadence}>
                <option value="weekly">Weekly</option>
                <option value="monthly">Monthly</option>
                <option value="quarterly">Quarterly</option>
                <option value="yearly">Yearly</option>
              </Select>
            </Field>
            {weekly ? (
              <Field label="Day of week *" key="dayOfWeek">
                <Select {...form.register("dayOfWeek", { setValueAs: Number })} value={values.dayOfWeek}>
                  {WEEKDAYS.map((day, i) => (
                    <option key={day} value={i}>
                      {day}
                    </option>
                  ))}
                </Select>
              </Field>
            ) : (
              <Field label="Day of month *" key="dayOfMonth">
                <Select {...form.register("dayOfMonth", { setValueAs: Number })} value={values.dayOfMonth}>
                  {dayChoices.map((d) => (
                    <option key={d.value} value={d.value}>
                      {d.label}
                    </option>
                  ))}
                </Select>
              </Field>
            )}
            <Field label="Start date *" error={errors.startDate?.message}>
              <Input type="date" {...form.register("startDate")} />
            </Field>
            <Field label="End date" error={errors.endDate?.message}>
              <Input type="date" {...form.register("endDate")} />
            </Field>
            <Field label="Currency *" error={errors.currencyCode?.message}>
              <CurrencyInput placeholder="USD" {...form.register("currencyCode")} />
            </Field>
            <Field label="Payment terms">
              <Select {...termsField} value={terms}>
                {TERMS_CHOICES.map((choice) => (
                  <option key={choice.days} value={choice.days}>
                    {choice.label}
                  </option>
                ))}
                {/* Terms that came from elsewhere keep their value instead of silently changing. */}
                {TERMS_CHOICES.some((c) => c.days === terms) ? null : <option value={terms}>{termsText(terms)}</option>}
              </Select>
            </Field>
            <label className="col-span-2 flex items-center gap-2 self-end pb-2 text-sm text-ink-soft">
              <input type="checkbox" className="size-4 accent-accent" {...form.register("autoSend")} />
              Mark generated invoices as Sent (otherwise Draft)
            </label>
          </div>
        </Card>

        <LineItemsEditor
          form={form}
          lineTotals={preview.lines.map((l) => centsToNumber(l.total))}
          numberFormat={numberFormat}
        />

        <div className="grid grid-cols-1 items-start gap-5 lg:grid-cols-[1fr_340px]">
          <div className="grid grid-cols-1 gap-4 rounded-2xl border border-line bg-paper p-6 shadow-[0_1px_2px_rgb(24_23_31/0.04)] md:grid-cols-2">
            <Field label="Notes (printed on each invoice)" error={errors.notes?.message}>
              <Textarea rows={4} {...form.register("notes")} />
            </Field>
            <Field label="Footer override" error={errors.footerOverride?.message}>
              <Textarea rows={4} {...form.register("footerOverride")} />
            </Field>
          </div>
          <TotalsBox
            currency={currency}
            subtotal={centsToNumber(preview.subtotal)}
            tax={centsToNumber(preview.tax)}
            total={centsToNumber(preview.total)}
            totalLabel="Total per invoice"
            preview
            previewNote="Preview. Totals are worked out as each invoice generates"
            numberFormat={numberFormat}
          />
        </div>
      </form>

      <div className="sticky bottom-0 z-10 border-t border-line bg-paper/95 backdrop-blur-sm">
        <div className="mx-auto flex w-full max-w-[1180px] items-center justify-end gap-3 px-8 py-3.5">
          <Button variant="ghost" disabled={saving.busy} onClick={() => navigate("/recurring")}>
            Cancel
          </Button>
          <Button type="submit" form={formId} variant="accent" disabled={saving.busy}>
            {saving.busy ? "Saving…" : template ? "Save changes" : "Create template"}
          </Button>
        </div>
      </div>
    </div>
  );
}
