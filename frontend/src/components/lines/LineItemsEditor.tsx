import { Fragment, useState } from "react";
import { useFieldArray, useWatch, type FieldError, type UseFormReturn } from "react-hook-form";
import { Plus } from "lucide-react";
import { Button } from "../Button";
import { Input } from "../Field";
import { cn } from "../../lib/cn";
import { formatMoney } from "../../lib/format";
import { blankLine, lineErrorSummary, type CheckedField, type LineValues } from "./lineChecks";
import { RemoveButton } from "../RemoveButton";
import { detailsSummary, LineDetailsFields, LineDetailsToggle } from "./LineDetails";

/** Any form with a list of lines under `lines`. */
export interface LinesForm {
  lines: LineValues[];
}

export interface LineItemsEditorProps<T extends LinesForm> {
  form: UseFormReturn<T>;
  /** What the "Line total" column shows for each row, in order: a stored amount or a preview figure. */
  lineTotals: readonly (number | string)[];
  numberFormat: string | undefined;
  disabled?: boolean;
}

type LineFieldErrors = Partial<Record<CheckedField, FieldError>>;

const numberCell = "h-8! px-2! text-right tabular font-mono text-[13px]!";
const textCell = "h-8! px-2! text-[13px]!";

/**
 * The card of line items: one row per line with its inputs and its total,
 * "Add line" at the end, and the first line error spelled out under the table.
 * The order on screen is the order saved; there is no reordering.
 */
export function LineItemsEditor<T extends LinesForm>({
  form,
  lineTotals,
  numberFormat,
  disabled = false,
}: LineItemsEditorProps<T>) {
  // The field paths below are those of LinesForm, which every T contains.
  const { control, register, formState } = form as unknown as UseFormReturn<LinesForm>;
  const { fields, append, remove } = useFieldArray({ control, name: "lines" });
  const lineErrors = formState.errors.lines as unknown as (LineFieldErrors | undefined)[] | undefined;
  const summary = lineErrorSummary(lineErrors);
  const lines = useWatch({ control, name: "lines" });
  // The rows whose unit and category are shown, by the list's own row id.
  const [detailed, setDetailed] = useState<ReadonlySet<string>>(new Set());
  const toggle = (id: string) =>
    setDetailed((open) => {
      const next = new Set(open);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const cell = (index: number, field: CheckedField, label: string, className: string, extra = {}) => {
    const error = lineErrors?.[index]?.[field];
    return (
      <Input
        aria-label={`${label}, line ${index + 1}`}
        invalid={Boolean(error)}
        title={error?.message}
        autoComplete="off"
        spellCheck={false}
        className={className}
        {...extra}
        {...register(`lines.${index}.${field}`)}
      />
    );
  };
  const numeric = { inputMode: "decimal" as const };

  return (
    <section
      aria-labelledby="line-items-title"
      className="rounded-2xl border border-line bg-paper shadow-[0_1px_2px_rgb(24_23_31/0.04)]"
    >
      <div className="flex items-center justify-between gap-4 px-6 pt-5 pb-4">
        <h2 id="line-items-title" className="text-[15px] font-semibold text-ink">
          Line items
        </h2>
        <Button size="sm" variant="outline" disabled={disabled} onClick={() => append(blankLine())}>
          <Plus aria-hidden="true" />
          Add line
        </Button>
      </div>
      {fields.length === 0 ? (
        <p className="border-t border-line px-6 py-8 text-center text-[13px] text-muted">
          No lines yet. Use “Add line” above.
        </p>
      ) : (
        <div className="overflow-x-auto border-t border-line">
          <table className="w-full min-w-[620px] border-collapse text-[13px]">
            <thead>
              <tr className="text-left text-[11px] font-semibold tracking-[0.06em] text-muted uppercase">
                <th className="py-2.5 pr-2 pl-6 font-semibold">Description</th>
                <th className="w-[68px] px-1 py-2.5 text-right font-semibold">Qty</th>
                <th className="w-[96px] px-1 py-2.5 text-right font-semibold">Unit price</th>
                <th className="w-[64px] px-1 py-2.5 text-right font-semibold">Disc %</th>
                <th className="w-[84px] px-1 py-2.5 font-semibold">Tax label</th>
                <th className="w-[64px] px-1 py-2.5 text-right font-semibold">Tax %</th>
                <th className="w-[108px] px-2 py-2.5 text-right font-semibold">Line total</th>
                <th className="w-[48px] py-2.5" aria-label="Unit and VAT category" />
                <th className="w-[48px] py-2.5 pr-4" aria-label="Remove" />
              </tr>
            </thead>
            <tbody>
              {fields.map((field, index) => (
                <Fragment key={field.id}>
                  <tr className="border-t border-line/70 align-middle">
                    <td className="py-1.5 pr-2 pl-6">
                      {cell(index, "description", "Description", textCell, { placeholder: "What you're billing for" })}
                    </td>
                    <td className="px-1 py-1.5">{cell(index, "quantity", "Quantity", numberCell, numeric)}</td>
                    <td className="px-1 py-1.5">{cell(index, "unitPrice", "Unit price", numberCell, numeric)}</td>
                    <td className="px-1 py-1.5">{cell(index, "discountPercent", "Discount %", numberCell, numeric)}</td>
                    <td className="px-1 py-1.5">
                      {cell(index, "taxLabel", "Tax label", textCell, { placeholder: "e.g. VAT" })}
                    </td>
                    <td className="px-1 py-1.5">{cell(index, "taxRatePercent", "Tax %", numberCell, numeric)}</td>
                    <td
                      className="px-2 py-1.5 text-right font-mono text-[13px] text-ink tabular"
                      data-field="line-total"
                    >
                      {lineTotals[index] === undefined ? "" : formatMoney(lineTotals[index], numberFormat)}
                    </td>
                    <td className="py-1.5 text-right">
                      <LineDetailsToggle
                        index={index}
                        open={detailed.has(field.id)}
                        summary={detailsSummary(lines?.[index])}
                        onToggle={() => toggle(field.id)}
                      />
                    </td>
                    <td className="py-1.5 pr-4 text-right">
                      <RemoveButton label="Remove line" disabled={disabled} onClick={() => remove(index)} />
                    </td>
                  </tr>
                  {detailed.has(field.id) ? (
                    <tr>
                      <td colSpan={9} className="pr-4 pl-6">
                        <LineDetailsFields
                          control={control}
                          index={index}
                          ratePercent={lines?.[index]?.taxRatePercent ?? ""}
                          disabled={disabled}
                        />
                      </td>
                    </tr>
                  ) : null}
                </Fragment>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <div className={cn("px-6", summary ? "pt-1 pb-4" : "pb-2")}>
        {summary ? (
          <p role="alert" className="text-[13px] leading-snug text-danger">
            {summary} Fix the highlighted field above.
          </p>
        ) : null}
      </div>
    </section>
  );
}
