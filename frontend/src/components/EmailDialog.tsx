import { useRef, type ReactNode } from "react";
import { useForm, useWatch } from "react-hook-form";
import { Paperclip } from "lucide-react";
import { Button } from "./Button";
import { Dialog } from "./Dialog";
import { Field, Input, Textarea } from "./Field";
import { useInFlight } from "../lib/inFlight";

export interface EmailDefaults {
  to: string;
  subject: string;
  message: string;
}

export interface EmailValues {
  /** Trimmed. */
  to: string;
  /** The rest exactly as typed. */
  cc: string;
  subject: string;
  message: string;
}

export interface EmailDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description: ReactNode;
  /** To, Subject and Message start from these each time the dialog opens; Cc starts empty. */
  defaults: EmailDefaults;
  /**
   * Sends the message. The dialog closes when it resolves and stays open when
   * it rejects; the caller reports the failure.
   */
  onSend: (values: EmailValues) => Promise<unknown>;
}

const ADDRESS = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The recipient check: a local part, an at sign and a domain with a point in it. */
export function recipientError(to: string): string | undefined {
  const t = to.trim();
  if (t === "") return "A recipient email address is required";
  if (!ADDRESS.test(t)) return "Enter a valid email address";
  return undefined;
}

/**
 * Writes an e-mail that goes out with a PDF attached: invoices and statements.
 * Mounted only while open, so every opening starts from the defaults.
 */
export function EmailDialog(props: EmailDialogProps) {
  return props.open ? <OpenEmailDialog {...props} /> : null;
}

function OpenEmailDialog({ open, onOpenChange, title, description, defaults, onSend }: EmailDialogProps) {
  const { register, handleSubmit, control, setError, clearErrors, formState } = useForm<EmailValues>({
    defaultValues: { ...defaults, cc: "" },
  });
  const { busy: sending, run } = useInFlight();
  const toRef = useRef<HTMLInputElement | null>(null);
  const to = useWatch({ control, name: "to" });

  const toField = register("to", { onChange: () => clearErrors("to") });

  const send = handleSubmit(async (values) => {
    const problem = recipientError(values.to);
    if (problem) {
      setError("to", { message: problem }, { shouldFocus: true });
      return;
    }
    const sent = await run("busy", async () => {
      try {
        await onSend({ to: values.to.trim(), cc: values.cc, subject: values.subject, message: values.message });
        return true;
      } catch {
        return false; // reported by the caller; the dialog keeps what was typed for another try
      }
    });
    if (sent) onOpenChange(false);
  });

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title={title}
      description={description}
      busy={sending}
      initialFocus={toRef}
      // Submit events travel up the component tree, out of the portal: a form around the caller must not see this one.
      onSubmit={(e) => {
        e.stopPropagation();
        void send(e);
      }}
      footer={
        <>
          <Button variant="ghost" disabled={sending} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button type="submit" variant="accent" disabled={sending || (to ?? "").trim() === ""}>
            {sending ? "Sending…" : "Send"}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <div className="grid grid-cols-2 gap-4">
          <Field label="To *" error={formState.errors.to?.message}>
            <Input
              inputMode="email"
              autoComplete="off"
              spellCheck={false}
              placeholder="customer@example.com"
              {...toField}
              ref={(el) => {
                toField.ref(el);
                toRef.current = el;
              }}
            />
          </Field>
          <Field label="Cc">
            <Input inputMode="email" autoComplete="off" spellCheck={false} placeholder="accounts@example.com" {...register("cc")} />
          </Field>
        </div>
        <Field label="Subject">
          <Input autoComplete="off" {...register("subject")} />
        </Field>
        <Field label="Message">
          <Textarea rows={6} {...register("message")} />
        </Field>
        <p className="flex items-center gap-1.5 text-[12.5px] text-muted">
          <Paperclip aria-hidden="true" className="size-3.5" />
          The PDF will be attached automatically.
        </p>
      </div>
    </Dialog>
  );
}
