// The template editor's form: what it starts as, what it checks before
// saving beyond every document's checks, and what it sends.
import type { RecurringDetail, RecurringInput } from "../../lib/bridge";
import { today } from "../../lib/dates";
import { SHORT_TEXT, tooLong } from "../../lib/limits";
import { blankLine, lineInputs, lineValues } from "../../components/lines/lineChecks";
import {
  documentResolver,
  exemptionInputs,
  exemptionValues,
  type DocumentValues,
  type FieldProblems,
} from "../../components/document/documentForm";
import type { DocumentKind } from "../../components/document/useDocumentForm";

export interface TemplateFormValues extends DocumentValues {
  name: string;
  cadence: string;
  dayOfMonth: number;
  dayOfWeek: number;
  startDate: string;
  endDate: string;
  paymentTermsDays: number;
  autoSend: boolean;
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
    vatExemptions: {},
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
    vatExemptions: exemptionValues(detail.vatExemptions),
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
    vatExemptions: exemptionInputs(v),
  };
}

export function templateErrors(v: TemplateFormValues): FieldProblems<TemplateFormValues> {
  const errors: FieldProblems<TemplateFormValues> = {};
  const name = v.name.trim() === "" ? "A template name is required" : tooLong("Name", v.name.trim(), SHORT_TEXT);
  if (name) errors.name = name;
  if (v.startDate.trim() === "") errors.startDate = "A start date is required";
  if (v.startDate !== "" && v.endDate !== "" && v.endDate < v.startDate) {
    errors.endDate = "End date must be on or after the start date";
  }
  return errors;
}

export const templateKind: DocumentKind<TemplateFormValues, RecurringDetail> = {
  blank: () => newTemplateValues(),
  stored: templateValues,
  resolver: documentResolver(templateErrors),
};
