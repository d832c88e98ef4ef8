import type { ComponentProps } from "react";
import { Field, Select } from "../Field";
import type { Customer } from "../../lib/bridge";
import { customerChoices, customerLabel } from "./documentForm";

export interface CustomerPickerProps extends Omit<ComponentProps<typeof Select>, "className"> {
  /** Every customer, archived ones too. */
  customers: readonly Customer[];
  /** The stored document's customer, offered whatever its state. */
  current?: { id: number; name: string };
  /** A stored document that stays with its customer. */
  locked?: boolean;
  error?: string;
  className?: string;
}

/**
 * "Customer *": the active customers, plus the document's own, which is
 * named as stored when it is no longer in the list.
 */
export function CustomerPicker({
  customers,
  current,
  locked = false,
  error,
  className,
  ...select
}: CustomerPickerProps) {
  const currentId = current?.id ?? 0;
  const choices = customerChoices(customers, currentId);
  const gone =
    current && !choices.some((c) => c.id === current.id) ? <option value={current.id}>{current.name}</option> : null;
  const options = choices.map((c) => (
    <option key={c.id} value={c.id}>
      {customerLabel(c)}
    </option>
  ));
  return (
    <Field label="Customer *" error={error} className={className}>
      {locked ? (
        <Select disabled value={currentId}>
          {gone}
          {options}
        </Select>
      ) : (
        <Select {...select}>
          <option value={0}>Select a customer…</option>
          {gone}
          {options}
        </Select>
      )}
    </Field>
  );
}
