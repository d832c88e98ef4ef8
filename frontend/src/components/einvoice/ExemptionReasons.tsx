import type { UseFormRegisterReturn } from "react-hook-form";
import { Field, Input, Select } from "../Field";
import { categoryName, vatexChoices } from "../../lib/einvoiceCodes";

export interface ExemptionReasonsProps {
  /** The categories of the lines that need a reason. */
  categories: readonly string[];
  /** The form's field for a category's reason code or text, with what it holds now. */
  field: (category: string, part: "reasonCode" | "reasonText") => UseFormRegisterReturn & { defaultValue: string };
}

/** For each untaxed category on the lines, why no VAT is charged: a reason code and the words printed. */
export function ExemptionReasons({ categories, field }: ExemptionReasonsProps) {
  if (categories.length === 0) return null;
  return (
    <section
      aria-label="Exemption reasons"
      className="rounded-2xl border border-line bg-paper p-6 shadow-[0_1px_2px_rgb(24_23_31/0.04)]"
    >
      <h2 className="text-[15px] font-semibold text-ink">Exemption reasons</h2>
      <p className="mt-1 text-[13px] text-muted">An e-invoice says why these lines carry no VAT.</p>
      <div className="mt-4 flex flex-col gap-4">
        {categories.map((category) => {
          const code = field(category, "reasonCode");
          const choices = vatexChoices(category);
          // A code typed elsewhere stays what it is rather than showing as none.
          const own = code.defaultValue !== "" && !choices.some((c) => c.code === code.defaultValue);
          return (
            <div key={category} className="grid grid-cols-1 items-start gap-4 md:grid-cols-[200px_260px_1fr]">
              <p className="text-[13px] font-medium text-ink md:pt-[26px]">{categoryName(category)}</p>
              <Field label="Reason code">
                <Select aria-label={`Reason code, ${categoryName(category)}`} {...code}>
                  <option value="">No code</option>
                  {own ? <option value={code.defaultValue}>{code.defaultValue}</option> : null}
                  {choices.map((c) => (
                    <option key={c.code} value={c.code}>
                      {c.code} · {c.name}
                    </option>
                  ))}
                </Select>
              </Field>
              <Field label="Reason text">
                <Input
                  aria-label={`Reason text, ${categoryName(category)}`}
                  autoComplete="off"
                  placeholder="e.g. Reverse charge: the customer accounts for the VAT"
                  {...field(category, "reasonText")}
                />
              </Field>
            </div>
          );
        })}
      </div>
    </section>
  );
}
