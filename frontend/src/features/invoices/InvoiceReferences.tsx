// The invoice's e-invoice details: references, when it was delivered, and the
// VAT currency. Closed unless one is filled, since most invoices need none.
import { useWatch, type UseFormReturn } from "react-hook-form";
import { Disclosure } from "../../components/Disclosure";
import { CurrencyInput, Field, Input, Select } from "../../components/Field";
import type { InvoiceFormValues } from "./invoiceForm";

const FILLED: (keyof InvoiceFormValues)[] = [
  "buyerReference",
  "orderReference",
  "deliveryDate",
  "periodStart",
  "periodEnd",
  "taxCurrencyCode",
  "taxExchangeRate",
];

export interface InvoiceReferencesProps {
  form: UseFormReturn<InvoiceFormValues>;
  /** The business's own currency: a VAT currency is asked for an invoice in another. */
  homeCurrency: string | undefined;
}

export function InvoiceReferences({ form, homeCurrency }: InvoiceReferencesProps) {
  const { register, control, getValues, formState } = form;
  const errors = formState.errors;
  const delivery = useWatch({ control, name: "deliveryKind" });
  const currency = (useWatch({ control, name: "currencyCode" }) ?? "").trim().toUpperCase();
  const home = (homeCurrency ?? "").trim().toUpperCase();
  const foreign = currency !== "" && home !== "" && currency !== home;
  // Always offered: VAT is owed in the currency of the business's country,
  // which need not be the default currency of its invoices.

  return (
    <Disclosure
      title="References and delivery"
      defaultOpen={FILLED.some((f) => String(getValues(f) ?? "").trim() !== "")}
      className="col-span-2 lg:col-span-4"
    >
      <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4 lg:grid-cols-4">
        <Field
          label="Buyer reference"
          error={errors.buyerReference?.message}
          hint="The customer's own reference, such as a Leitweg-ID."
        >
          <Input autoComplete="off" spellCheck={false} {...register("buyerReference")} />
        </Field>
        <Field label="Order reference" error={errors.orderReference?.message}>
          <Input autoComplete="off" spellCheck={false} {...register("orderReference")} />
        </Field>
        <Field label="Delivered">
          {/* The element gets the starting choice too, which a select would otherwise lose on mounting. */}
          <Select defaultValue={getValues("deliveryKind")} {...register("deliveryKind")}>
            <option value="date">On a date</option>
            <option value="period">Over a period</option>
          </Select>
        </Field>
        {delivery === "period" ? (
          <div className="grid grid-cols-2 gap-2">
            <Field label="From" error={errors.periodStart?.message}>
              <Input type="date" {...register("periodStart")} />
            </Field>
            <Field label="To" error={errors.periodEnd?.message}>
              <Input type="date" {...register("periodEnd")} />
            </Field>
          </div>
        ) : (
          <Field label="Delivery date" error={errors.deliveryDate?.message}>
            <Input type="date" {...register("deliveryDate")} />
          </Field>
        )}
        <Field
          label="VAT currency"
          error={errors.taxCurrencyCode?.message}
          hint={
            foreign
              ? `The VAT total is also stated in this currency, e.g. ${home}.`
              : "Only when VAT is owed in a currency other than the invoice's."
          }
        >
          <CurrencyInput placeholder={foreign ? home : ""} {...register("taxCurrencyCode")} />
        </Field>
        <Field
          label="Exchange rate"
          error={errors.taxExchangeRate?.message}
          hint={`1 ${currency} in the VAT currency.`}
        >
          <Input inputMode="decimal" autoComplete="off" className="tabular" {...register("taxExchangeRate")} />
        </Field>
      </div>
    </Disclosure>
  );
}
