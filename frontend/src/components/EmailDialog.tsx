import { useRef, type ReactNode } from "react";
import { useForm, useWatch } from "react-hook-form";
import { Paperclip } from "lucide-react";
import { FormDialog } from "./FormDialog";
import { Field, Input, Textarea } from "./Field";
import { EInvoiceFormatSelect } from "./einvoice/EInvoiceFormatSelect";
import { FALLBACK_FORMAT } from "../lib/einvoiceCodes";
import { useInFlight } from "../lib/inFlight";
import { DESCRIPTION, LONG_TEXT, SHORT_TEXT, tooLong } from "../lib/limits";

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
  /** The e-invoice to attach beside the PDF; '' for none. */
  einvoiceFormat: string;
}

/** An e-invoice the message can carry: attached from the start when the customer asks for one. */
export interface EInvoiceOffer {
  format: string;
  attach: boolean;
}

interface FormValues extends Omit<EmailValues, "einvoiceFormat"> {
  attach: boolean;
  format: string;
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
  /** Offers "Attach e-invoice" (invoices only). */
  einvoice?: EInvoiceOffer;
}

/** The dialog's usual description. */
export const SMTP_NOTE = "Sends via your configured SMTP. Set it up in Settings → Email if you haven't yet.";

type EmailField = "to" | "cc" | "subject" | "message";

const ADDRESS = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The recipient check: a local part, an at sign and a domain with a point in it. */
export function recipientError(to: string): string | undefined {
  const t = to.trim();
  if (t === "") return "A recipient email address is required";
  if (!ADDRESS.test(t)) return "Enter a valid email address";
  return undefined;
}

/** What is wrong with a message before it is sent, field by field, in the order of the fields. */
export function emailProblems(values: Omit<EmailValues, "einvoiceFormat">): [EmailField, string][] {
  const problems: [EmailField, string | undefined][] = [
    ["to", recipientError(values.to) ?? tooLong("To field", values.to.trim(), DESCRIPTION)],
    ["cc", tooLong("Cc field", values.cc.trim(), DESCRIPTION)],
    ["subject", tooLong("Subject", values.subject.trim(), SHORT_TEXT)],
    ["message", tooLong("Message", values.message.trim(), LONG_TEXT)],
  ];
  return problems.filter((p): p is [EmailField, string] => p[1] !== undefined);
}

/**
 * Writes an e-mail that goes out with a PDF attached: invoices and statements.
 * Mounted only while open, so every opening starts from the defaults.
 */
export function EmailDialog(props: EmailDialogProps) {
  return props.open ? <OpenEmailDialog {...props} /> : null;
}

function OpenEmailDialog({ open, onOpenChange, title, description, defaults, onSend, einvoice }: EmailDialogProps) {
  const { register, handleSubmit, control, setError, clearErrors, formState } = useForm<FormValues>({
    defaultValues: {
      ...defaults,
      cc: "",
      attach: einvoice?.attach ?? false,
      format: einvoice?.format || FALLBACK_FORMAT,
    },
  });
  const { busy: sending, run } = useInFlight();
  const toRef = useRef<HTMLInputElement | null>(null);
  const to = useWatch({ control, name: "to" });
  const attach = useWatch({ control, name: "attach" });

  // A field's message goes as soon as it is edited.
  const field = (name: EmailField) => register(name, { onChange: () => clearErrors(name) });
  const toField = field("to");

  const send = handleSubmit(async (values) => {
    const problems = emailProblems(values);
    if (problems.length > 0) {
      problems.forEach(([field, message], i) => setError(field, { message }, { shouldFocus: i === 0 }));
      return;
    }
    const sent = await run("busy", async () => {
      try {
        await onSend({
          to: values.to.trim(),
          cc: values.cc,
          subject: values.subject,
          message: values.message,
          einvoiceFormat: einvoice && values.attach ? values.format : "",
        });
        return true;
      } catch {
        return false; // reported by the caller; the dialog keeps what was typed for another try
      }
    });
    if (sent) onOpenChange(false);
  });

  return (
    <FormDialog
      open={open}
      onOpenChange={onOpenChange}
      title={title}
      description={description}
      initialFocus={toRef}
      busy={sending}
      onSubmit={(e) => void send(e)}
      submitLabel="Send"
      busyLabel="Sending…"
      canSubmit={(to ?? "").trim() !== ""}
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
          <Field label="Cc" error={formState.errors.cc?.message}>
            <Input
              inputMode="email"
              autoComplete="off"
              spellCheck={false}
              placeholder="accounts@example.com"
              {...field("cc")}
            />
          </Field>
        </div>
        <Field label="Subject" error={formState.errors.subject?.message}>
          <Input autoComplete="off" {...field("subject")} />
        </Field>
        <Field label="Message" error={formState.errors.message?.message}>
          <Textarea rows={6} {...field("message")} />
        </Field>
        <p className="flex items-center gap-1.5 text-[12.5px] text-muted">
          <Paperclip aria-hidden="true" className="size-3.5" />
          The PDF will be attached automatically.
        </p>
        {einvoice ? (
          <div className="flex flex-wrap items-center gap-3">
            <label className="flex items-center gap-2 text-[13px] text-ink">
              <input type="checkbox" className="size-4 accent-accent" {...register("attach")} />
              Attach e-invoice
            </label>
            <div className="w-[200px]">
              <EInvoiceFormatSelect
                aria-label="E-invoice format"
                noneLabel={null}
                disabled={!attach}
                {...register("format")}
              />
            </div>
          </div>
        ) : null}
      </div>
    </FormDialog>
  );
}
