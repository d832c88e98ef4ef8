import { useId } from "react";
import type { UseFormRegisterReturn } from "react-hook-form";
import { CodeInput, Field, Input } from "../Field";
import { countryChoices } from "../../lib/einvoiceCodes";

export const ADDRESS_PARTS = ["street", "line2", "postcode", "city", "subdivision", "country"] as const;
export type AddressPart = (typeof ADDRESS_PARTS)[number];

const LABELS: Record<AddressPart, string> = {
  street: "Street",
  line2: "Address line 2",
  postcode: "Postcode",
  city: "City",
  subdivision: "Region",
  country: "Country",
};

const COUNTRIES = countryChoices();

export interface AddressFieldsetProps {
  /** The form's field for each part. */
  fields: Record<AddressPart, UseFormRegisterReturn>;
  errors?: Partial<Record<AddressPart, string>>;
  /** Where the fieldset is, for its legend: "Address", "Structured address". */
  legend?: string;
  hint?: string;
}

/** Street, second line, postcode, city, region and the country as an ISO alpha-2 code. */
export function AddressFieldset({ fields, errors = {}, legend = "Address", hint }: AddressFieldsetProps) {
  const countries = useId();
  return (
    <fieldset className="col-span-2 grid min-w-0 grid-cols-6 items-start gap-x-4 gap-y-4">
      <legend className="col-span-6 mb-2 text-[13px] font-semibold text-ink">{legend}</legend>
      {hint ? <p className="col-span-6 -mt-2 text-xs leading-snug text-muted">{hint}</p> : null}
      <Field label={LABELS.street} error={errors.street} className="col-span-6">
        <Input autoComplete="off" {...fields.street} />
      </Field>
      <Field label={LABELS.line2} error={errors.line2} className="col-span-6">
        <Input autoComplete="off" {...fields.line2} />
      </Field>
      <Field label={LABELS.postcode} error={errors.postcode} className="col-span-2">
        <Input autoComplete="off" {...fields.postcode} />
      </Field>
      <Field label={LABELS.city} error={errors.city} className="col-span-4">
        <Input autoComplete="off" {...fields.city} />
      </Field>
      <Field label={LABELS.subdivision} error={errors.subdivision} className="col-span-4">
        <Input autoComplete="off" {...fields.subdivision} />
      </Field>
      <Field label={LABELS.country} error={errors.country} hint="Two letters, e.g. DE" className="col-span-2">
        <CodeInput maxLength={2} placeholder="DE" list={countries} {...fields.country} />
      </Field>
      <datalist id={countries}>
        {COUNTRIES.map((c) => (
          <option key={c.code} value={c.code}>
            {c.name}
          </option>
        ))}
      </datalist>
    </fieldset>
  );
}
