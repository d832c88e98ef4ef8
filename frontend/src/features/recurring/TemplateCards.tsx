// The template's own cards in the document editor: its name and customer,
// and its schedule with the terms of the invoices it generates.
import type { UseFormRegisterReturn, UseFormReturn } from "react-hook-form";
import { Card } from "../../components/Card";
import { CustomerPicker } from "../../components/document/CustomerPicker";
import { CurrencyInput, Field, Input, Select } from "../../components/Field";
import type { Customer, RecurringTemplate } from "../../lib/bridge";
import { TERMS_CHOICES, termsText } from "../../lib/terms";
import { dayOfMonthChoices, WEEKDAYS } from "./schedule";
import type { TemplateFormValues } from "./templateForm";

export interface TemplateCardsProps {
  form: UseFormReturn<TemplateFormValues>;
  /** What the form holds now. */
  values: TemplateFormValues;
  template: RecurringTemplate | undefined;
  /** Every customer, archived ones too. */
  customers: readonly Customer[];
  /** The fields whose changes move the defaults of a new template. */
  fields: {
    customerField: UseFormRegisterReturn<"customerId">;
    termsField: UseFormRegisterReturn<"paymentTermsDays">;
  };
}

export function TemplateCards({ form, values, template, customers, fields }: TemplateCardsProps) {
  const { errors } = form.formState;
  const weekly = values.cadence === "weekly";
  const terms = Number(values.paymentTermsDays);
  const dayChoices = dayOfMonthChoices(template?.dayOfMonth);
  return (
    <>
      <Card title="Template">
        <div className="grid grid-cols-1 items-start gap-4 md:grid-cols-2">
          <Field label="Name *" error={errors.name?.message}>
            <Input autoComplete="off" placeholder="e.g. Acme monthly retainer" {...form.register("name")} />
          </Field>
          <CustomerPicker
            customers={customers}
            current={template ? { id: template.customerId, name: template.customerName } : undefined}
            {...fields.customerField}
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
            <Select {...fields.termsField} value={terms}>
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
  );
}
