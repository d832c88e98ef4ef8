import { forwardRef, type SelectHTMLAttributes } from "react";
import { Select, type ControlProps } from "../Field";
import { EINVOICE_FORMATS } from "../../lib/einvoiceCodes";

export interface EInvoiceFormatSelectProps extends SelectHTMLAttributes<HTMLSelectElement>, ControlProps {
  /** What the empty choice says, or null to offer only the formats. */
  noneLabel?: string | null;
}

/** None, Factur-X, XRechnung in either syntax, or Peppol: the words sent are the backend's format words. */
export const EInvoiceFormatSelect = forwardRef<HTMLSelectElement, EInvoiceFormatSelectProps>(
  function EInvoiceFormatSelect({ noneLabel = "None", ...select }, ref) {
    return (
      <Select ref={ref} {...select}>
        {EINVOICE_FORMATS.filter((f) => f.code !== "" || noneLabel !== null).map((f) => (
          <option key={f.code} value={f.code}>
            {f.code === "" ? noneLabel : f.name}
          </option>
        ))}
      </Select>
    );
  },
);
