import { Select } from "../Field";
import { effectiveCategory, VAT_CATEGORIES } from "../../lib/einvoiceCodes";
import type { CodePickerProps } from "./UnitPicker";

/** The chosen category, empty to follow the rate, and the line's tax rate, which decides what that means. */
export interface VatCategoryPickerProps extends CodePickerProps {
  ratePercent: string;
}

/** The VAT categories by name; the first choice follows the tax rate (a taxed line is standard-rated). */
export function VatCategoryPicker({ value, ratePercent, onChange, ...select }: VatCategoryPickerProps) {
  const fromRate = effectiveCategory("", ratePercent) === "S" ? "Standard rate (from the tax %)" : "Not chosen";
  return (
    <Select {...select} value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="">{fromRate}</option>
      {VAT_CATEGORIES.map((c) => (
        <option key={c.code} value={c.code}>
          {c.name} ({c.code})
        </option>
      ))}
    </Select>
  );
}
