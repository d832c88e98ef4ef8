// The defaults a new invoice picks up beyond every document's: the due date
// from the payment terms, the numbering's until a customer is chosen, then
// the customer's, and the customer's buyer reference. A stored invoice gets
// none of these.
import { useEffect, useRef, useState, type ChangeEvent } from "react";
import type { UseFormReturn } from "react-hook-form";
import type { InvoiceNumberConfig } from "../../lib/bridge";
import { addDays, todayPlus } from "../../lib/dates";
import { useDocumentDefaults, type DefaultsSources } from "../../components/document/documentDefaults";
import type { InvoiceFormValues } from "./invoiceForm";

const DATE = /^\d{4}-\d{2}-\d{2}$/;

export interface InvoiceDefaultsSources extends DefaultsSources {
  numbering: InvoiceNumberConfig | undefined;
}

/** Registers customer, issue date and due date with the adjustments that follow them. */
export function useInvoiceDefaults(form: UseFormReturn<InvoiceFormValues>, sources: InvoiceDefaultsSources) {
  const { isNew, numbering, customers } = sources;
  const { register, getValues } = form;
  // Once the user picks a due date, nothing moves it again.
  const [dueEdited, setDueEdited] = useState(false);
  // The default terms apply at most once.
  const applied = useRef(false);

  const { customerField, put } = useDocumentDefaults(form, sources, (chosen) => {
    dueFrom(getValues("issueDate"), chosen.paymentTermsDays);
    // The customer's own reference, which an e-invoice to a public body must carry.
    put("buyerReference", chosen.buyerReference ?? "");
  });
  function dueFrom(issueDate: string, days: number | undefined) {
    if (dueEdited || !DATE.test(issueDate) || days === undefined || days < 0) return;
    put("dueDate", addDays(issueDate, days));
  }

  useEffect(() => {
    if (!isNew || !numbering || applied.current || numbering.defaultPaymentDays < 0) return;
    applied.current = true;
    // A customer chosen before the default terms arrived keeps its own terms.
    if (!dueEdited && !(Number(getValues("customerId")) > 0)) put("dueDate", todayPlus(numbering.defaultPaymentDays));
  }, [isNew, numbering, dueEdited, getValues, put]);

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
