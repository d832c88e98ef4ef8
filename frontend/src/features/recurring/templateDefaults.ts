// The defaults a new template picks up beyond every document's: the
// numbering's payment terms, then the chosen customer's. A stored template
// gets none of these.
import { useEffect, useRef, useState } from "react";
import type { UseFormReturn } from "react-hook-form";
import type { InvoiceNumberConfig } from "../../lib/bridge";
import { useDocumentDefaults, type DefaultsSources } from "../../components/document/documentDefaults";
import type { TemplateFormValues } from "./templateForm";

export interface TemplateDefaultsSources extends DefaultsSources {
  numbering: InvoiceNumberConfig | undefined;
}

/** Registers the customer and payment terms with the adjustments that follow them. */
export function useTemplateDefaults(form: UseFormReturn<TemplateFormValues>, sources: TemplateDefaultsSources) {
  const { isNew, numbering } = sources;
  // Terms the user picked are never overwritten.
  const [termsEdited, setTermsEdited] = useState(false);
  // The default terms apply at most once.
  const applied = useRef(false);
  const { customerField, put } = useDocumentDefaults(form, sources, (chosen, put) => {
    if (!termsEdited) put("paymentTermsDays", chosen.paymentTermsDays);
  });

  useEffect(() => {
    if (!isNew || !numbering || applied.current) return;
    applied.current = true;
    if (!termsEdited) put("paymentTermsDays", numbering.defaultPaymentDays);
  }, [isNew, numbering, termsEdited, put]);

  const termsField = form.register("paymentTermsDays", {
    setValueAs: (v) => Number(v),
    onChange: () => setTermsEdited(true),
  });

  return { customerField, termsField };
}
