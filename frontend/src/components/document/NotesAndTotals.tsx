import type { UseFormReturn } from "react-hook-form";
import { Field, Textarea } from "../Field";
import { TotalsBox, type TotalsBoxProps } from "../lines/TotalsBox";
import type { DocumentValues } from "./documentForm";

/** How a document type words its notes. */
export interface NotesWording {
  label: string;
  placeholder?: string;
  footerPlaceholder?: string;
}

export interface NotesAndTotalsProps<V extends DocumentValues> {
  form: UseFormReturn<V>;
  wording: NotesWording;
  totals: TotalsBoxProps;
}

/** Notes and footer override, with the totals box beside them. */
export function NotesAndTotals<V extends DocumentValues>({ form, wording, totals }: NotesAndTotalsProps<V>) {
  // The field paths below are those of DocumentValues, which every V contains.
  const { register, formState } = form as unknown as UseFormReturn<DocumentValues>;
  return (
    <div className="grid grid-cols-1 items-start gap-5 lg:grid-cols-[1fr_340px]">
      <div className="grid grid-cols-1 gap-4 rounded-2xl border border-line bg-paper p-6 shadow-[0_1px_2px_rgb(24_23_31/0.04)] md:grid-cols-2">
        <Field label={wording.label} error={formState.errors.notes?.message}>
          <Textarea rows={4} placeholder={wording.placeholder} {...register("notes")} />
        </Field>
        <Field label="Footer override" error={formState.errors.footerOverride?.message}>
          <Textarea rows={4} placeholder={wording.footerPlaceholder} {...register("footerOverride")} />
        </Field>
      </div>
      <TotalsBox {...totals} />
    </div>
  );
}
