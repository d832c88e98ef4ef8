import { useMemo } from "react";
import { useWatch } from "react-hook-form";
import { useQuery } from "@tanstack/react-query";
import { useNavigate } from "react-router";
import { Card } from "../../components/Card";
import {
  BackButton,
  DocumentEditor,
  DocumentScreen,
  type StoredDocumentPage,
} from "../../components/document/DocumentEditor";
import { CustomerPicker } from "../../components/document/CustomerPicker";
import { previewTotals } from "../../components/document/documentTotals";
import { useDocumentForm, useDocumentSubmit } from "../../components/document/useDocumentForm";
import { CurrencyInput, Field, Input, Select } from "../../components/Field";
import * as bridge from "../../lib/bridge";
import type { RecurringDetail, RecurringInput } from "../../lib/bridge";
import { formatDate } from "../../lib/format";
import { useWrite } from "../../lib/notify";
import { keys, queries } from "../../lib/queries";
import { TERMS_CHOICES, termsText } from "../../lib/terms";
import { dayOfMonthChoices, WEEKDAYS } from "./schedule";
import { useTemplateDefaults } from "./templateDefaults";
import { templateInput, templateKind, templateValues, type TemplateFormValues } from "./templateForm";

const ALL_CUSTOMERS = { search: "", includeArchived: true };

const STORED: StoredDocumentPage<RecurringDetail, ReturnType<typeof keys.recurring>> = {
  query: queries.recurring,
  title: "Recurring template",
  notFound: "Recurring template not found",
  backTo: "/recurring",
};

/** `/recurring/new` and `/recurring/:id`. */
export function RecurringEditorScreen() {
  return <DocumentScreen stored={STORED} editor={TemplateEditor} />;
}

function TemplateEditor({ detail }: { detail?: RecurringDetail }) {
  const navigate = useNavigate();
  const template = detail?.template;

  const customers = useQuery(queries.customers(ALL_CUSTOMERS)).data;
  const regional = useQuery(queries.regional()).data;
  const numbering = useQuery(queries.invoiceNumber()).data;
  const numberFormat = regional?.numberFormat;

  const { form, showSaved } = useDocumentForm(templateKind, detail);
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
    onDone: (d) => showSaved(templateValues(d)),
  });
  const { submit, savingAs } = useDocumentSubmit(form, (v) =>
    template ? save.mutateAsync(templateInput(v)) : create.mutateAsync(templateInput(v)),
  );

  const values = useWatch({ control: form.control }) as TemplateFormValues;
  const { lineTotals, totals } = previewTotals(values);
  const { errors } = form.formState;
  const weekly = values.cadence === "weekly";
  const terms = Number(values.paymentTermsDays);
  const dayChoices = dayOfMonthChoices(template?.dayOfMonth);
  const saving = savingAs !== null;

  return (
    <DocumentEditor
      form={form}
      title={template ? `Recurring: ${template.name}` : "New recurring template"}
      description={
        template ? `Next run ${formatDate(template.nextRunDate, regional?.dateFormat)}` : "Generates invoices on a schedule."
      }
      actions={<BackButton to="/recurring" />}
      onSubmit={submit("busy")}
      cards={
        <>
          <Card title="Template">
            <div className="grid grid-cols-1 items-start gap-4 md:grid-cols-2">
              <Field label="Name *" error={errors.name?.message}>
                <Input autoComplete="off" placeholder="e.g. Acme monthly retainer" {...form.register("name")} />
              </Field>
              <CustomerPicker
                customers={customers ?? []}
                current={template ? { id: template.customerId, name: template.customerName } : undefined}
                {...customerField}
                value={Number(values.customerId ?? 0)}
                error={errors.customerId?.message}
              />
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
        </>
      }
      lineTotals={lineTotals}
      numberFormat={numberFormat}
      notes={{ label: "Notes (printed on each invoice)" }}
      totals={{
        ...totals,
        totalLabel: "Total per invoice",
        previewNote: "Preview. Totals are worked out as each invoice generates",
        numberFormat,
      }}
      bar={{
        busy: saving,
        onCancel: () => navigate("/recurring"),
        submitLabel: saving ? "Saving…" : template ? "Save changes" : "Create template",
      }}
    />
  );
}
