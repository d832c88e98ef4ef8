import { useId } from "react";
import type { UseFormRegisterReturn } from "react-hook-form";
import { CodeInput, Field, Input } from "../Field";
import type { AddressField } from "../../lib/address";
import { countryChoices } from "../../lib/einvoiceCodes";

const LABELS: Record<AddressField, string> = {
  addressStreet: "Street",
  addressLine2: "Address line 2",
  addressPostcode: "Postcode",
  addressCity: "City",
  addressSubdivision: "Region",
  addressCountry: "Country",
};

const COUNTRIES = countryChoices();

export interface AddressFieldsetProps {
  /** The form's field of each part. */
  register: (name: AddressField) => UseFormRegisterReturn;
  errors?: Partial<Record<AddressField, { message?: string }>>;
  /** Where the fieldset is, for its legend: "Address", "Structured address". */
  legend?: string;
  hint?: string;
}

/** Street, second line, postcode, city, region and the country as an ISO alpha-2 code. */
export function AddressFieldset({ register, errors = {}, legend = "Address", hint }: AddressFieldsetProps) {
  const field = (name: AddressField) => ({ label: LABELS[name], error: errors[name]?.message });
  const countries = useId();
  return (
    <fieldset className="col-span-2 grid min-w-0 grid-cols-6 items-start gap-x-4 gap-y-4">
      <legend className="col-span-6 mb-2 text-[13px] font-semibold text-ink">{legend}</legend>
      {hint ? <p className="col-span-6 -mt-2 text-xs leading-snug text-muted">{hint}</p> : null}
      {(
        [
          ["addressStreet", "col-span-6"],
          ["addressLine2", "col-span-6"],
          ["addressPostcode", "col-span-2"],
          ["addressCity", "col-span-4"],
          ["addressSubdivision", "col-span-4"],
        ] as const
      ).map(([name, span]) => (
        <Field key={name} {...field(name)} className={span}>
          <Input autoComplete="off" {...register(name)} />
        </Field>
      ))}
      <Field {...field("addressCountry")} hint="Two letters, e.g. DE" className="col-span-2">
        <CodeInput maxLength={2} placeholder="DE" list={countries} {...register("addressCountry")} />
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
