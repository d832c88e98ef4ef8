import {
  forwardRef,
  useId,
  type ChangeEvent,
  type InputHTMLAttributes,
  type ReactElement,
  type ReactNode,
  type SelectHTMLAttributes,
  type TextareaHTMLAttributes,
} from "react";
import { cloneElement, isValidElement } from "react";
import { cn } from "../lib/cn";

const control =
  "w-full rounded-lg border bg-paper px-3 text-sm text-ink shadow-xs transition-[border-color,box-shadow] " +
  "placeholder:text-faint focus:border-accent focus:ring-3 focus:ring-accent/15 " +
  "disabled:cursor-not-allowed disabled:bg-canvas disabled:text-muted";

function border(invalid?: boolean) {
  return invalid ? "border-danger focus:border-danger focus:ring-danger/15" : "border-line-strong";
}

export interface ControlProps {
  invalid?: boolean;
}

export const Input = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement> & ControlProps>(function Input(
  { invalid, className, ...rest },
  ref,
) {
  return (
    <input
      ref={ref}
      aria-invalid={invalid || undefined}
      className={cn(control, border(invalid), "h-9", className)}
      {...rest}
    />
  );
});

/** Upper-cases what is typed without moving the caret. */
function upperCaseInPlace(e: ChangeEvent<HTMLInputElement>) {
  const el = e.target;
  const upper = el.value.toUpperCase();
  if (upper === el.value) return;
  const { selectionStart, selectionEnd } = el;
  el.value = upper;
  el.setSelectionRange(selectionStart, selectionEnd);
}

/** A short code (a country, a unit), upper-cased as it is typed. */
export const CodeInput = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement> & ControlProps>(
  function CodeInput({ className, onChange, ...rest }, ref) {
    return (
      <Input
        ref={ref}
        autoComplete="off"
        spellCheck={false}
        className={cn("font-mono uppercase", className)}
        {...rest}
        onChange={(e) => {
          upperCaseInPlace(e);
          onChange?.(e);
        }}
      />
    );
  },
);

/** A three-letter currency code, upper-cased as it is typed. */
export const CurrencyInput = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement> & ControlProps>(
  function CurrencyInput(props, ref) {
    return <CodeInput ref={ref} maxLength={3} {...props} />;
  },
);

export const Textarea = forwardRef<HTMLTextAreaElement, TextareaHTMLAttributes<HTMLTextAreaElement> & ControlProps>(
  function Textarea({ invalid, className, ...rest }, ref) {
    return (
      <textarea
        ref={ref}
        aria-invalid={invalid || undefined}
        className={cn(control, border(invalid), "resize-none py-2 leading-snug", className)}
        {...rest}
      />
    );
  },
);

export const Select = forwardRef<HTMLSelectElement, SelectHTMLAttributes<HTMLSelectElement> & ControlProps>(
  function Select({ invalid, className, children, ...rest }, ref) {
    return (
      <div className="relative">
        <select
          ref={ref}
          aria-invalid={invalid || undefined}
          className={cn(control, border(invalid), "h-9 appearance-none pr-9", className)}
          {...rest}
        >
          {children}
        </select>
        <svg
          aria-hidden="true"
          viewBox="0 0 16 16"
          className="pointer-events-none absolute top-1/2 right-3 size-4 -translate-y-1/2 text-muted"
        >
          <path d="M4 6l4 4 4-4" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
        </svg>
      </div>
    );
  },
);

export interface FieldProps {
  label: ReactNode;
  /** Shown under the control in red and announced; replaces the hint. */
  error?: string;
  hint?: ReactNode;
  className?: string;
  /** The control; it receives the id, the invalid state and the descriptions. */
  children: ReactElement<{ id?: string; invalid?: boolean; "aria-describedby"?: string }>;
}

/** A label in small capitals, the control, then its error or hint. */
export function Field({ label, error, hint, className, children }: FieldProps) {
  const id = useId();
  const noteId = `${id}-note`;
  const hasNote = Boolean(error) || Boolean(hint);
  const control = isValidElement(children)
    ? cloneElement(children, {
        id: children.props.id ?? id,
        invalid: Boolean(error) || children.props.invalid,
        "aria-describedby": hasNote ? noteId : undefined,
      })
    : children;
  return (
    <div className={cn("flex min-w-0 flex-col gap-1.5", className)}>
      <label
        htmlFor={children.props.id ?? id}
        className="text-[11px] font-semibold tracking-[0.06em] text-muted uppercase"
      >
        {label}
      </label>
      {control}
      {error ? (
        <p id={noteId} role="alert" className="text-[13px] leading-snug text-danger">
          {error}
        </p>
      ) : hint ? (
        <p id={noteId} className="text-xs leading-snug text-muted">
          {hint}
        </p>
      ) : null}
    </div>
  );
}
