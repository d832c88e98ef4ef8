// Checks on line items before they go to the backend, shared by the invoice
// and recurring template editors. The backend checks again; these only catch
// what can be told from the text, with wording that points at the field.
import type { LineInput } from "../../lib/bridge";
import { DEFAULT_UNIT } from "../../lib/einvoiceCodes";
import { DESCRIPTION, SHORT_TEXT, tooLong, tooPrecise } from "../../lib/limits";

/** One line as the form holds it: every field is text. */
export interface LineValues {
  description: string;
  quantity: string;
  unitPrice: string;
  discountPercent: string;
  taxLabel: string;
  taxRatePercent: string;
  /** A UN/ECE unit code; the default "C62" reads as a piece. */
  unitCode: string;
  /** '' follows the rate. */
  vatCategory: string;
}

/** The checked fields, in the order the error summary looks at them: the order of the columns. */
export const CHECKED_FIELDS = [
  "description",
  "quantity",
  "unitPrice",
  "discountPercent",
  "taxLabel",
  "taxRatePercent",
] as const;
export type CheckedField = (typeof CHECKED_FIELDS)[number];

const FIELD_NAMES: Record<CheckedField, string> = {
  description: "description",
  quantity: "quantity",
  unitPrice: "unit price",
  discountPercent: "discount",
  taxLabel: "tax label",
  taxRatePercent: "tax rate",
};

export type LineErrors = Partial<Record<CheckedField, string>>;

export function blankLine(): LineValues {
  return {
    description: "",
    quantity: "1",
    unitPrice: "0",
    discountPercent: "0",
    taxLabel: "",
    taxRatePercent: "0",
    unitCode: DEFAULT_UNIT,
    vatCategory: "",
  };
}

const PLAIN_NUMBER = /^-?\d{1,12}(\.\d{1,6})?$/;
const PERCENT = /^\d{1,3}(\.\d{1,4})?$/;

// Both number checks keep well inside the backend's precision; tooPrecise
// still guards it should they ever allow more.
function plainNumber(text: string, label: string): string | undefined {
  const t = text.trim();
  if (t === "") return undefined;
  if (!PLAIN_NUMBER.test(t)) return `${label} must be a plain number (e.g. 1250 or 12.50)`;
  return tooPrecise(label, t);
}

function percent(text: string, label: string): string | undefined {
  const t = text.trim();
  if (t === "") return undefined;
  if (!PERCENT.test(t)) return `${label} must be a number between 0 and 100`;
  if (Number(t) > 100) return `${label} must be between 0 and 100`;
  return tooPrecise(label, t);
}

/** The problems of one line, by field; an empty object when it is fine. */
export function checkLine(line: LineValues): LineErrors {
  const errors: LineErrors = {};
  const description =
    line.description.trim() === ""
      ? "A description is required for every line item"
      : tooLong("Description", line.description, DESCRIPTION);
  if (description) errors.description = description;
  const quantity = plainNumber(line.quantity, "Quantity");
  if (quantity) errors.quantity = quantity;
  const unitPrice = plainNumber(line.unitPrice, "Unit price");
  if (unitPrice) errors.unitPrice = unitPrice;
  const discount = percent(line.discountPercent, "Discount");
  if (discount) errors.discountPercent = discount;
  const taxLabel = tooLong("Tax label", line.taxLabel ?? "", SHORT_TEXT);
  if (taxLabel) errors.taxLabel = taxLabel;
  const taxRate = percent(line.taxRatePercent, "Tax rate");
  if (taxRate) errors.taxRatePercent = taxRate;
  return errors;
}

/** The errors of every line in form-error shape (a hole for a line without any), or undefined. */
export function lineFormErrors(
  lines: readonly LineValues[],
): (Partial<Record<CheckedField, { type: string; message: string }>> | undefined)[] | undefined {
  let any = false;
  const out = lines.map((line) => {
    const errors = checkLine(line);
    const fields = Object.entries(errors) as [CheckedField, string][];
    if (fields.length === 0) return undefined;
    any = true;
    return Object.fromEntries(fields.map(([field, message]) => [field, { type: "validate", message }]));
  });
  return any ? out : undefined;
}

type FieldError = { message?: unknown } | undefined;

/**
 * One sentence naming the first line with a problem and its first faulty
 * field, or null when every line is fine. Takes the form's error tree, where
 * a field may be marked without a message.
 */
export function lineErrorSummary(
  errors: readonly (Partial<Record<string, FieldError>> | undefined | null)[] | undefined | null,
): string | null {
  if (!errors) return null;
  for (let i = 0; i < errors.length; i++) {
    const line = errors[i];
    if (!line) continue;
    for (const field of CHECKED_FIELDS) {
      const error = line[field];
      if (!error) continue;
      const n = i + 1;
      const message =
        typeof error.message === "string" && error.message !== ""
          ? error.message
          : `Line ${n} has an invalid ${FIELD_NAMES[field]}.`;
      return `Line ${n}: ${/[.!?]$/.test(message) ? message : message + "."}`;
    }
  }
  return null;
}

function number(text: string): string {
  const t = text.trim();
  return t === "" ? "0" : t;
}

/**
 * The lines as the backend takes them: numbers trimmed, an empty one sent as
 * "0"; the unit is "one" and the VAT category follows the rate.
 */
export function lineInputs(lines: readonly LineValues[]): LineInput[] {
  return lines.map((line) => ({
    description: line.description,
    quantity: number(line.quantity),
    unitPrice: number(line.unitPrice),
    discountPercent: number(line.discountPercent),
    taxLabel: line.taxLabel ?? "",
    taxRatePercent: number(line.taxRatePercent),
    unitCode: line.unitCode.trim().toUpperCase() || DEFAULT_UNIT,
    vatCategory: line.vatCategory,
  }));
}

/** A stored line as the form shows it. */
export function lineValues(line: LineInput): LineValues {
  return {
    description: line.description,
    quantity: line.quantity,
    unitPrice: line.unitPrice,
    discountPercent: line.discountPercent,
    taxLabel: line.taxLabel ?? "",
    taxRatePercent: line.taxRatePercent,
    unitCode: line.unitCode || DEFAULT_UNIT,
    vatCategory: line.vatCategory ?? "",
  };
}
