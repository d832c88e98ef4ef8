import { useId } from "react";
import type { UseFormRegisterReturn } from "react-hook-form";
import { CodeInput, Field, Input } from "../Field";
import { ENDPOINT_SCHEMES } from "../../lib/einvoiceCodes";

export interface EndpointFieldsProps {
  scheme: UseFormRegisterReturn;
  id: UseFormRegisterReturn;
  errors?: { scheme?: string; id?: string };
  /** What stands in for an empty address, such as the business's e-mail. */
  idPlaceholder?: string;
}

/** Where e-invoices are delivered: a scheme (EM for e-mail, or a Peppol scheme code) and the address in it. */
export function EndpointFields({ scheme, id, errors = {}, idPlaceholder }: EndpointFieldsProps) {
  const schemes = useId();
  return (
    <>
      <Field
        label="Electronic address scheme"
        error={errors.scheme}
        hint="EM for e-mail, or a Peppol scheme code such as 0088."
      >
        <CodeInput maxLength={4} placeholder="EM" list={schemes} {...scheme} />
      </Field>
      <datalist id={schemes}>
        {ENDPOINT_SCHEMES.map((s) => (
          <option key={s.code} value={s.code}>
            {s.name}
          </option>
        ))}
      </datalist>
      <Field label="Electronic address" error={errors.id}>
        <Input autoComplete="off" spellCheck={false} placeholder={idPlaceholder} {...id} />
      </Field>
    </>
  );
}
