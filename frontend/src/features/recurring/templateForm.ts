// The template editor's form: what it starts as, what it checks before
// saving, and what it sends.
import type { FieldErrors, Resolver } from "react-hook-form";
import type { RecurringDetail, RecurringInput } from "../../lib/bridge";
import { today } from "../../lib/dates";
import { LONG_TEXT, SHORT_TEXT, tooLong } from "../../lib/limits";
import { blankLine, lineFormErrors, lineInputs, lineValues, type LineValues } from "../../components/lines/lineChecks";

export interface TemplateFormValues {
  name: string;
  customerId: number;
  cadence: string;
  dayOfMonth: number;
  dayOfWeek: number;
  startDate: string;
  endDate: string;
  currencyCode: string;
  paymentTermsDays: number;
  autoSend: boolean;
  notes: string;
  footerOverride: string;
  lines: LineValues[];
}

/** Payment terms of a new template until the numbering settings say otherwise. */
export const FALLBACK_TERMS = 14;

export function newTemplateValues(now: string = today()): TemplateFormValues {
  return {
    name: "",
    customerId: 0,
    cadence: "monthly",
    dayOfMonth: 1,
    dayOfWeek: 1,
    startDate: now,
    endDate: "",
    currencyCode: "",
    paymentTermsDays: FALLBACK_TERMS,
    autoSend: false,
    notes: "",
    footerOverride: "",
    lines: [blankLine()],
  };
}

export function templateValues(detail: RecurringDetail): TemplateFormValues {
  const t = detail.template;
  return {
    name: t.name,
    customerId: t.customerId,
    cadence: t.cadence,
    dayOfMonth: t.dayOfMonth ?? 1,
    dayOfWeek: t.dayOfWeek ?? 1,
    startDate: t.startDate,
    endDate: t.endDate ?? "",
    currencyCode: t.currencyCode,
    paymentTermsDays: t.paymentTermsDays,
    autoSend: t.autoSend,
    notes: t.notes ?? "",
    footerOverride: t.footerOverride ?? "",
    lines: (detail.lines ?? []).map(lineValues),
  };
}

/** Only the anchor the cadence uses is sent; the other goes as null whatever the hidden field holds. */
export function templateInput(v: TemplateFormValues): RecurringInput {
  const weekly = v.cadence === "weekly";
  return {
    name: v.name,
    customerId: Number(v.customerId),
    cadence: v.cadence,
    dayOfMonth: weekly ? null : Number(v.dayOfMonth),
    dayOfWeek: weekly ? Number(v.dayOfWeek) : null,
    startDate: v.startDate,
    endDate: v.endDate,
    currencyCode: v.currencyCode.toUpperCase(),
    paymentTermsDays: Number(v.paymentTermsDays),
    autoSend: Boolean(v.autoSend),
    notes: v.notes,
    footerOverride: v.footerOverride,
    lines: lineInputs(v.lines),
  };
}

type CheckedField = "name" | "customerId" | "startDate" | "endDate" | "currencyCode" | "notes" | "footerOverride";

export function templateErrors(v: TemplateFormValues): Partial<Record<CheckedField, string>> {
  const errors: Partial<Record<CheckedField, string>> = {};
  const name = v.name.trim() === "" ? "A template name is required" : tooLong("Name", v.name.trim(), SHORT_TEXT);
  if (name) errors.name = name;
  if (!(Number(v.customerId) > 0)) errors.customerId = "A customer is required";
  if (v.startDate.trim() === "") errors.startDate = "A start date is required";
  if (v.startDate !== "" && v.endDate !== "" && v.endDate < v.startDate) {
    errors.endDate = "End date must be on or after the start date";
  }
  if (v.currencyCode.trim() === "") errors.currencyCode = "A currency code is required";
  const notes = tooLong("Notes", v.notes, LONG_TEXT);
  if (notes) errors.notes = notes;
  const footer = tooLong("Footer override", v.footerOverride, LONG_TEXT);
  if (footer) errors.footerOverride = footer;
  return errors;
}

export const templateResolver: Resolver<TemplateFormValues> = async (values) => {
  const errors: Record<string, unknown> = {};
  for (const [field, message] of Object.entries(templateErrors(values))) {
    errors[field] = { type: "validate", message };
  }
  const lines = lineFormErrors(values.lines);
  if (lines) errors.lines = lines;
  if (Object.keys(errors).length === 0) return { values, errors: {} };
  return { values: {}, errors: errors as FieldErrors<TemplateFormValues> };
};
