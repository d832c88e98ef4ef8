import type { FormEvent } from "react";
import { Button } from "./Button";
import { Dialog, type DialogProps } from "./Dialog";

export interface FormDialogProps extends Omit<DialogProps, "footer" | "onSubmit" | "busy"> {
  /** The dialog's own form was submitted (Enter in a field, or the submit button). */
  onSubmit: (event: FormEvent<HTMLFormElement>) => void;
  busy: boolean;
  submitLabel: string;
  /** The submit button's words while busy. */
  busyLabel: string;
  /** Off while what is typed cannot be sent yet. */
  canSubmit?: boolean;
}

/** A dialog that is a form: Cancel and one submit button under its fields. */
export function FormDialog({
  onSubmit,
  busy,
  submitLabel,
  busyLabel,
  canSubmit = true,
  onOpenChange,
  ...dialog
}: FormDialogProps) {
  return (
    <Dialog
      {...dialog}
      onOpenChange={onOpenChange}
      busy={busy}
      // Submit events travel up the component tree, out of the portal: a form around the caller must not see this one.
      onSubmit={(e) => {
        e.stopPropagation();
        onSubmit(e);
      }}
      footer={
        <>
          <Button variant="ghost" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button type="submit" variant="accent" disabled={busy || !canSubmit}>
            {busy ? busyLabel : submitLabel}
          </Button>
        </>
      }
    />
  );
}
