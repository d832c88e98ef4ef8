import { useId } from "react";
import { useQuery } from "@tanstack/react-query";
import { useForm, useWatch, type UseFormRegisterReturn } from "react-hook-form";
import { Field, Input, Select, Textarea } from "../../components/Field";
import * as bridge from "../../lib/bridge";
import type { InvoiceNumberConfig } from "../../lib/bridge";
import { numberingPreview, parseWholeNumber } from "../../lib/format";
import { useInFlight } from "../../lib/inFlight";
import { notifyFailure } from "../../lib/notify";
import { keys, queries } from "../../lib/queries";
import { Loading, SaveBar, Section, TabBody, useSettingsWrite, wholeNumberInput } from "./parts";

interface InvoiceValues {
  prefix: string;
  next: string;
  padding: string;
  footerText: string;
  defaultPaymentDays: string;
  paymentCode: boolean;
  lockOnceSent: boolean;
  creditNotePrefix: string;
  creditNoteNext: string;
  creditNotePadding: string;
}

const TERMS: [number, string][] = [
  [0, "Due on receipt"],
  [7, "Net 7"],
  [14, "Net 14"],
  [30, "Net 30"],
  [45, "Net 45"],
  [60, "Net 60"],
  [90, "Net 90"],
];

function toValues(c: InvoiceNumberConfig): InvoiceValues {
  return {
    prefix: c.prefix,
    next: String(c.next),
    padding: String(c.padding),
    footerText: c.footerText,
    defaultPaymentDays: String(c.defaultPaymentDays),
    paymentCode: c.paymentCode,
    lockOnceSent: c.lockOnceSent,
    creditNotePrefix: c.creditNotePrefix,
    creditNoteNext: String(c.creditNoteNext),
    creditNotePadding: String(c.creditNotePadding),
  };
}

export function InvoicesTab() {
  const { data } = useQuery(queries.invoiceNumber());
  if (!data) return <Loading />;
  return <InvoicesForm stored={data} />;
}

function InvoicesForm({ stored }: { stored: InvoiceNumberConfig }) {
  const { register, handleSubmit, control, setError, clearErrors, formState } = useForm<InvoiceValues>({
    defaultValues: toValues(stored),
  });
  const [prefix, next, padding, cnPrefix, cnNext, cnPadding] = useWatch({
    control,
    name: ["prefix", "next", "padding", "creditNotePrefix", "creditNoteNext", "creditNotePadding"],
  });
  const preview = numberingPreview(prefix, next, padding);
  const creditNotePreview = numberingPreview(cnPrefix, cnNext, cnPadding);
  const write = useSettingsWrite();
  const { busy, run } = useInFlight();
  // The backend allows any term up to a year; one set elsewhere stays choosable here.
  const storedTerms = stored.defaultPaymentDays;
  const terms = TERMS.some(([days]) => days === storedTerms)
    ? TERMS
    : [...TERMS, [storedTerms, `Net ${storedTerms}`] as const];

  async function save(v: InvoiceValues) {
    clearErrors();
    const [nextNumber, paddingNumber, cnNextNumber, cnPaddingNumber] = WHOLE_NUMBERS.map((f) => parseWholeNumber(v[f]));
    if (nextNumber === null || paddingNumber === null || cnNextNumber === null || cnPaddingNumber === null) {
      const unreadable = WHOLE_NUMBERS.filter((f) => parseWholeNumber(v[f]) === null);
      unreadable.forEach((f, i) => setError(f, { message: WHOLE_NUMBER_ERRORS[f] }, { shouldFocus: i === 0 }));
      notifyFailure("Next number and padding have to be whole numbers");
      return;
    }
    const config: InvoiceNumberConfig = {
      prefix: v.prefix,
      next: nextNumber,
      padding: paddingNumber,
      footerText: v.footerText,
      defaultPaymentDays: parseWholeNumber(v.defaultPaymentDays) ?? 0,
      paymentCode: v.paymentCode,
      lockOnceSent: v.lockOnceSent,
      creditNotePrefix: v.creditNotePrefix,
      creditNoteNext: cnNextNumber,
      creditNotePadding: cnPaddingNumber,
    };
    await run("busy", () =>
      write(() => bridge.settings.SaveInvoiceNumberConfig(config), "Invoice settings saved", [keys.invoiceNumber()]),
    );
  }

  return (
    <form noValidate onSubmit={handleSubmit(save)}>
      <TabBody>
        <Section title="Invoice numbering" description="How new invoice numbers are generated.">
          <NumberSeries
            labels={["Prefix", "Next number", "Padding (digits)"]}
            placeholder="INV-"
            fields={[register("prefix"), register("next"), register("padding")]}
            errors={[formState.errors.next?.message, formState.errors.padding?.message]}
            preview={preview}
            previewText="Next invoice will be numbered"
          />
        </Section>
        <Section title="Credit note numbers" description="Credit notes have their own series, made the same way.">
          <NumberSeries
            labels={["Credit note prefix", "Next credit note number", "Credit note padding (digits)"]}
            placeholder="CN-"
            fields={[register("creditNotePrefix"), register("creditNoteNext"), register("creditNotePadding")]}
            errors={[formState.errors.creditNoteNext?.message, formState.errors.creditNotePadding?.message]}
            preview={creditNotePreview}
            previewText="Next credit note will be numbered"
          />
        </Section>
        <Section title="Defaults" description="Used when creating a new invoice.">
          <div className="grid grid-cols-3 items-start gap-x-4 gap-y-4">
            <Field label="Default payment terms">
              <Select defaultValue={String(storedTerms)} {...register("defaultPaymentDays")}>
                {terms.map(([days, label]) => (
                  <option key={days} value={String(days)}>
                    {label}
                  </option>
                ))}
              </Select>
            </Field>
            <Field label="Default footer text" className="col-span-2">
              <Textarea rows={3} placeholder="Thank you for your business." {...register("footerText")} />
            </Field>
          </div>
          <Checkbox
            label="Print a payment QR code on invoices in euros"
            hint="Banking apps scan it to pay: IBAN, amount and reference filled in."
            field={register("paymentCode")}
          />
          <Checkbox
            label="Lock invoices once sent"
            hint="A sent invoice can then only be corrected by a credit note."
            field={register("lockOnceSent")}
          />
        </Section>
        <SaveBar saving={busy} />
      </TabBody>
    </form>
  );
}

const WHOLE_NUMBERS = ["next", "padding", "creditNoteNext", "creditNotePadding"] as const;
const WHOLE_NUMBER_ERRORS: Record<(typeof WHOLE_NUMBERS)[number], string> = {
  next: "Next number has to be a whole number",
  padding: "Padding has to be a whole number",
  creditNoteNext: "Next credit note number has to be a whole number",
  creditNotePadding: "Credit note padding has to be a whole number",
};

/** Prefix, next number and padding of one document series, with the next number it makes. */
function NumberSeries(props: {
  labels: [string, string, string];
  placeholder: string;
  fields: [UseFormRegisterReturn, UseFormRegisterReturn, UseFormRegisterReturn];
  errors: [string | undefined, string | undefined];
  preview: string | null;
  previewText: string;
}) {
  const { labels, fields, errors } = props;
  return (
    <>
      <div className="grid grid-cols-3 items-start gap-x-4 gap-y-4">
        <Field label={labels[0]}>
          <Input
            autoComplete="off"
            spellCheck={false}
            placeholder={props.placeholder}
            className="font-mono"
            {...fields[0]}
          />
        </Field>
        <Field label={labels[1]} error={errors[0]}>
          <Input {...wholeNumberInput} {...fields[1]} />
        </Field>
        <Field label={labels[2]} error={errors[1]}>
          <Input {...wholeNumberInput} {...fields[2]} />
        </Field>
      </div>
      <p aria-live="polite" className="mt-4 flex min-h-8 items-center text-[13px] text-ink-soft">
        {props.preview !== null ? (
          <span>
            {props.previewText}{" "}
            <span className="ml-1 rounded-md bg-accent-soft px-2 py-1 font-mono text-[13px] font-medium text-accent-deep">
              {props.preview}
            </span>
          </span>
        ) : null}
      </p>
    </>
  );
}

/** A setting that is on or off, with a line saying what it does. */
function Checkbox({ label, hint, field }: { label: string; hint: string; field: UseFormRegisterReturn }) {
  const hintId = useId();
  return (
    <div className="mt-4">
      <label className="flex items-center gap-2 text-[13px] text-ink">
        <input type="checkbox" className="size-4 accent-accent" aria-describedby={hintId} {...field} />
        {label}
      </label>
      <p id={hintId} className="mt-1 ml-6 text-[12.5px] text-muted">
        {hint}
      </p>
    </div>
  );
}
