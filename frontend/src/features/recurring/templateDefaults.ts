// The defaults a new template picks up as its data arrives: the regional
// currency, the numbering's payment terms, and the chosen customer's
// currency and terms. A stored template gets none of these.
import { useCallback, useEffect, useRef, useState, type ChangeEvent } from "react";
import type { UseFormReturn } from "react-hook-form";
import type { Customer, InvoiceNumberConfig, RegionalSettings } from "../../lib/bridge";
import type { TemplateFormValues } from "./templateForm";

export interface TemplateDefaultsSources {
  isNew: boolean;
  regional: RegionalSettings | undefined;
  numbering: InvoiceNumberConfig | undefined;
  customers: ReadonlyMap<number, Customer>;
}

/** Registers the customer and payment terms with the adjustments that follow them. */
export function useTemplateDefaults(
  form: UseFormReturn<TemplateFormValues>,
  { isNew, regional, numbering, customers }: TemplateDefaultsSources,
) {
  const { register, setValue, getValues } = form;
  // Terms the user picked are never overwritten.
  const [termsEdited, setTermsEdited] = useState(false);
  const applied = useRef({ currency: false, terms: false });

  const put = useCallback(
    <K extends "currencyCode" | "paymentTermsDays">(name: K, value: TemplateFormValues[K]) =>
      setValue(name, value as never, { shouldValidate: form.formState.isSubmitted }),
    [form, setValue],
  );

  useEffect(() => {
    if (!isNew || !regional || applied.current.currency) return;
    applied.current.currency = true;
    if (getValues("currencyCode") === "") put("currencyCode", regional.defaultCurrency.toUpperCase());
  }, [isNew, regional, getValues, put]);

  useEffect(() => {
    if (!isNew || !numbering || applied.current.terms) return;
    applied.current.terms = true;
    if (!termsEdited) put("paymentTermsDays", numbering.defaultPaymentDays);
  }, [isNew, numbering, termsEdited, put]);

  const customerField = register("customerId", {
    setValueAs: (v) => Number(v),
    onChange: (e: ChangeEvent<HTMLSelectElement>) => {
      const chosen = customers.get(Number(e.target.value));
      if (!isNew || !chosen) return;
      put("currencyCode", chosen.defaultCurrencyCode.toUpperCase());
      if (!termsEdited) put("paymentTermsDays", chosen.paymentTermsDays);
    },
  });
  const termsField = register("paymentTermsDays", {
    setValueAs: (v) => Number(v),
    onChange: () => setTermsEdited(true),
  });

  return { customerField, termsField };
}
