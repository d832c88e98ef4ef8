import { useState } from "react";
import { CodeInput, Select } from "../Field";
import { DEFAULT_UNIT, UNITS } from "../../lib/einvoiceCodes";

const OTHER = "__other";

/** What a code picker takes: its code, and what a form field hands its control. */
export interface CodePickerProps {
  value: string;
  onChange: (code: string) => void;
  id?: string;
  invalid?: boolean;
  disabled?: boolean;
  "aria-label"?: string;
  "aria-describedby"?: string;
}

/** The unit code; empty counts as the default. */
export type UnitPickerProps = CodePickerProps;

/**
 * The common units by name, and "Other code…" for any code of the units'
 * list, typed. A stored code that is not offered shows as itself.
 */
export function UnitPicker({ value, onChange, id, invalid, disabled, ...aria }: UnitPickerProps) {
  const code = value.trim().toUpperCase() || DEFAULT_UNIT;
  const offered = UNITS.some((u) => u.code === code);
  const [typing, setTyping] = useState(!offered);
  return (
    <div className="flex min-w-0 gap-2">
      <Select
        id={id}
        invalid={invalid}
        disabled={disabled}
        {...aria}
        value={typing ? OTHER : code}
        onChange={(e) => {
          const chosen = e.target.value;
          setTyping(chosen === OTHER);
          if (chosen !== OTHER) onChange(chosen);
        }}
      >
        {UNITS.map((u) => (
          <option key={u.code} value={u.code}>
            {u.name}
          </option>
        ))}
        <option value={OTHER}>Other code…</option>
      </Select>
      {typing ? (
        <CodeInput
          aria-label="Unit code"
          placeholder="e.g. MIN"
          maxLength={3}
          disabled={disabled}
          invalid={invalid}
          className="w-20"
          value={offered ? "" : code}
          onChange={(e) => onChange(e.target.value)}
        />
      ) : null}
    </div>
  );
}
