// What every document's form holds and checks whatever its type: the
// customer, the currency, the notes and footer, and the lines.
import type { FieldErrors, Resolver } from "react-hook-form";
import type { Customer, VatExemption } from "../../lib/bridge";
import { categoriesNeedingReason } from "../../lib/einvoiceCodes";
import { LONG_TEXT, tooLong } from "../../lib/limits";
import { lineFormErrors, type LineValues } from "../lines/lineChecks";

/** Why no VAT is charged on the lines of a category, by category. */
export type ExemptionValues = Record<string, { reasonCode: string; reasonText: string }>;

export interface DocumentValues {
  customerId: number;
  currencyCode: string;
  notes: string;
  footerOverride: string;
  lines: LineValues[];
  vatExemptions: ExemptionValues;
}

/** The stored reasons as the form holds them, by category. */
export function exemptionValues(stored: readonly VatExemption[] | null | undefined): ExemptionValues {
  return Object.fromEntries(
    (stored ?? []).map((e) => [e.category, { reasonCode: e.reasonCode ?? "", reasonText: e.reasonText ?? "" }]),
  );
}

/** The reasons sent: one for each category on the lines that needs one and has a code or words. */
export function exemptionInputs(v: Pick<DocumentValues, "lines" | "vatExemptions">): VatExemption[] {
  return categoriesNeedingReason(v.lines)
    .map((category) => {
      const given = v.vatExemptions?.[category];
      return { category, reasonCode: given?.reasonCode ?? "", reasonText: (given?.reasonText ?? "").trim() };
    })
    .filter((e) => e.reasonCode !== "" || e.reasonText !== "");
}

/** The problems of a form by field, in words for the person fixing them. */
export type FieldProblems<V> = Partial<Record<Extract<keyof V, string>, string>>;

export function commonErrors(v: DocumentValues): FieldProblems<DocumentValues> {
  const errors: FieldProblems<DocumentValues> = {};
  if (!(Number(v.customerId) > 0)) errors.customerId = "A customer is required";
  if (v.currencyCode.trim() === "") errors.currencyCode = "A currency code is required";
  const notes = tooLong("Notes", v.notes, LONG_TEXT);
  if (notes) errors.notes = notes;
  const footer = tooLong("Footer override", v.footerOverride, LONG_TEXT);
  if (footer) errors.footerOverride = footer;
  return errors;
}

/** A form's checks: the common fields, the type's own fields and every line, all at once. */
export function documentResolver<V extends DocumentValues>(own: (values: V) => FieldProblems<V>): Resolver<V> {
  return async (values) => {
    const errors: Record<string, unknown> = {};
    for (const [field, message] of Object.entries({ ...commonErrors(values), ...own(values) })) {
      errors[field] = { type: "validate", message };
    }
    const lines = lineFormErrors(values.lines);
    if (lines) errors.lines = lines;
    if (Object.keys(errors).length === 0) return { values, errors: {} };
    return { values: {}, errors: errors as FieldErrors<V> };
  };
}

/** One field in a form that compares by value (a picked customer may come back as text). */
function plainField<V extends DocumentValues>(v: V, field: keyof V): string {
  if (field === "customerId") return String(Number(v.customerId));
  if (field === "lines") {
    return JSON.stringify(
      (v.lines ?? []).map((l) => [
        l.description,
        l.quantity,
        l.unitPrice,
        l.discountPercent,
        l.taxLabel,
        l.taxRatePercent,
        l.unitCode,
        l.vatCategory,
      ]),
    );
  }
  return JSON.stringify(v[field]);
}

function fieldsOf<V extends DocumentValues>(a: V, b: V): (keyof V)[] {
  return [...new Set([...Object.keys(a), ...Object.keys(b)])] as (keyof V)[];
}

/** The fields whose value differs between two forms. */
export function changedFields<V extends DocumentValues>(a: V, b: V): (keyof V)[] {
  return fieldsOf(a, b).filter((field) => plainField(a, field) !== plainField(b, field));
}

/** Whether the form still holds what was loaded, field for field. */
export function sameValues<V extends DocumentValues>(a: V, b: V): boolean {
  return changedFields(a, b).length === 0;
}

/**
 * What the form should hold when the stored document changes behind it (a
 * payment, a status change): the fields the user has edited since `before`
 * keep their text, the untouched ones take the new stored value.
 */
export function refreshedValues<V extends DocumentValues>(current: V, before: V, after: V): V {
  const merged = { ...after };
  for (const field of changedFields(current, before)) merged[field] = current[field];
  return merged;
}

/** The choices of the customer picker: active customers, plus the document's own whatever its state. */
export function customerChoices(all: readonly Customer[], current: number): Customer[] {
  return all.filter((c) => !c.isArchived || c.id === current);
}

export function customerLabel(c: Customer): string {
  return c.isArchived ? `${c.name} (archived)` : c.name;
}
