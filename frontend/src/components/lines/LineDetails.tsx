// A line's unit and VAT category: out of the way behind a small toggle, since
// most lines are a taxed piece of work, and named beside the toggle once
// either is set to something else.
import { Controller, type Control } from "react-hook-form";
import { SlidersHorizontal } from "lucide-react";
import { Button } from "../Button";
import { Field } from "../Field";
import { UnitPicker } from "../einvoice/UnitPicker";
import { VatCategoryPicker } from "../einvoice/VatCategoryPicker";
import { DEFAULT_UNIT, unitName } from "../../lib/einvoiceCodes";
import type { LinesForm } from "./LineItemsEditor";
import type { LineValues } from "./lineChecks";

/** What the toggle says about a line whose unit or category was changed; empty for the usual line. */
export function detailsSummary(line: Partial<LineValues> | undefined): string {
  const unit = (line?.unitCode ?? "").trim().toUpperCase();
  const category = line?.vatCategory ?? "";
  const parts = [];
  if (unit !== "" && unit !== DEFAULT_UNIT) parts.push(unitName(unit));
  if (category !== "") parts.push(category);
  return parts.join(" · ");
}

export function LineDetailsToggle({
  index,
  open,
  summary,
  onToggle,
}: {
  index: number;
  open: boolean;
  summary: string;
  onToggle: () => void;
}) {
  const label = `Unit and VAT category, line ${index + 1}`;
  return (
    <Button
      size="sm"
      variant="ghost"
      aria-label={summary ? `${label}: ${summary}` : label}
      aria-expanded={open}
      title={label}
      className="h-8! border-transparent px-2! text-faint hover:text-ink"
      onClick={onToggle}
    >
      <SlidersHorizontal aria-hidden="true" />
      {summary ? <span className="font-mono text-[11px] text-ink-soft">{summary}</span> : null}
    </Button>
  );
}

export function LineDetailsFields({
  control,
  index,
  ratePercent,
  disabled,
}: {
  control: Control<LinesForm>;
  index: number;
  ratePercent: string;
  disabled: boolean;
}) {
  const n = index + 1;
  return (
    <div className="flex flex-wrap items-start gap-4 py-2">
      <Controller
        control={control}
        name={`lines.${index}.unitCode`}
        render={({ field }) => (
          <Field label="Unit" className="w-[260px]">
            <UnitPicker
              aria-label={`Unit, line ${n}`}
              value={field.value ?? ""}
              onChange={field.onChange}
              disabled={disabled}
            />
          </Field>
        )}
      />
      <Controller
        control={control}
        name={`lines.${index}.vatCategory`}
        render={({ field }) => (
          <Field label="VAT category" className="w-[280px]">
            <VatCategoryPicker
              aria-label={`VAT category, line ${n}`}
              value={field.value ?? ""}
              ratePercent={ratePercent}
              onChange={field.onChange}
              disabled={disabled}
            />
          </Field>
        )}
      />
    </div>
  );
}
