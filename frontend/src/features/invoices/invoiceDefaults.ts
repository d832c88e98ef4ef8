// The defaults a new invoice picks up as its data arrives: the regional
// currency, the due date from the payment terms, and the chosen customer's
// currency and terms. A stored invoice gets none of these.
import { useCallback, useEffect, useRef, useState, type ChangeEvent } from "react";
import type { UseFormReturn } from "react-hook-form";
import type { Customer, InvoiceNumberConfig, RegionalSettings } from "../../lib/bridge";
import { addDays, todayPlus } from "../../lib/dates";
import type { InvoiceFormValues } from "./invoiceForm";

const DATE = /^\d{4}-\d{2}-\d{2}$/;

export interface DefaultsSources {
  isNew: boolean;
  regional: RegionalSettings | undefined;
  numbering: InvoiceNumberConfig | undefined;
  customers: ReadonlyMap<number, Customer>;
}

/** Registers customer, issue date and due date with the adjustments that follow them. */
export function useInvoiceDefaults(
  form: UseFormReturn<InvoiceFormValues>,
  { isNew, regional, numbering, customers }: DefaultsSources,
) {
  const { register, setValue, getValues } = form;
  // Once the user picks a due date, nothing moves it again.
  const [dueEdited, setDueEdited] = useState(false);
  // Each arriving setting applies at most once.
  const applied = useRef({ currency: false, due: false });

  const put = useCallback(
    (name: "currencyCode" | "dueDate", value: string) =>
      setValue(name, value, { shouldValidate: form.formState.isSubmitted }),
    [form, setValue],
  );

  useEffect(() => {
    if (!isNew || !regional || applied.current.currency) return;
    applied.current.currency = true;
    if (getValues("currencyCode") === "") put("currencyCode", regional.defaultCurrency.toUpperCase());
  }, [isNew, regional, getValues, put]);

  useEffect(() => {
    if (!isNew || !numbering || applied.current.due || numbering.defaultPaymentDays < 0) return;
    applied.current.due = true;
    // A customer chosen before the default terms arrived keeps its own terms.
    if (!dueEdited && !(Number(getValues("customerId")) > 0)) put("dueDate", todayPlus(numbering.defaultPaymentDays));
  }, [isNew, numbering, dueEdited, getValues, put]);

  const dueFrom = (issueDate: string, days: number | undefined) => {
    if (dueEdited || !DATE.test(issueDate) || days === undefined || days < 0) return;
    put("dueDate", addDays(issueDate, days));
  };

  const customerField = register("customerId", {
    setValueAs: (v) => Number(v),
    onChange: (e: ChangeEvent<HTMLSelectElement>) => {
      const chosen = customers.get(Number(e.target.value));
      if (!isNew || !chosen) return;
      put("currencyCode", chosen.defaultCurrencyCode.toUpperCase());
      dueFrom(getValues("issueDate"), chosen.paymentTermsDays);
    },
  });
  const issueField = register("issueDate", {
    onChange: (e: ChangeEvent<HTMLInputElement>) => {
      if (!isNew) return;
      const customerId = Number(getValues("customerId"));
      const days = customerId > 0 ? customers.get(customerId)?.paymentTermsDays : numbering?.defaultPaymentDays;
      dueFrom(e.target.value, days);
    },
  });
  const dueField = register("dueDate", { onChange: () => setDueEdited(true) });

  return { customerField, issueField, dueField };
}
