import type { FormEvent, ReactNode, RefObject } from "react";
import * as RadixDialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { cn } from "../lib/cn";

export interface DialogProps {
  open: boolean;
  /** Called with false when the user asks to close (Escape, overlay, close button, a Cancel in the footer). */
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  /** While busy the dialog refuses to close so a running save is not abandoned half way. */
  busy?: boolean;
  /** Buttons, right-aligned under the body. */
  footer?: ReactNode;
  /** Receives focus when the dialog opens; without it the first focusable element does. */
  initialFocus?: RefObject<HTMLElement | null>;
  /** Wraps body and footer in a form so Enter in a field submits through the footer's submit button. */
  onSubmit?: (event: FormEvent<HTMLFormElement>) => void;
  width?: "sm" | "md" | "lg";
  className?: string;
  children?: ReactNode;
}

const widths = {
  sm: "w-[min(420px,calc(100vw-48px))]",
  md: "w-[min(560px,calc(100vw-48px))]",
  lg: "w-[min(720px,calc(100vw-48px))]",
};

/** A modal dialog with a title, optional description, body and a footer of buttons. */
export function Dialog({
  open,
  onOpenChange,
  title,
  description,
  busy = false,
  footer,
  initialFocus,
  onSubmit,
  width = "md",
  className,
  children,
}: DialogProps) {
  const body = (
    <>
      {children ? <div className="min-h-0 flex-1 overflow-y-auto px-6 pb-6">{children}</div> : null}
      {footer ? (
        <div className="flex shrink-0 justify-end gap-2 border-t border-line bg-canvas/60 px-6 py-4">{footer}</div>
      ) : null}
    </>
  );
  return (
    <RadixDialog.Root open={open} onOpenChange={(next) => (next || !busy) && onOpenChange(next)}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="fixed inset-0 z-50 bg-ink/30 backdrop-blur-[1px]" />
        <RadixDialog.Content
          onOpenAutoFocus={(e) => {
            if (initialFocus?.current) {
              e.preventDefault();
              initialFocus.current.focus();
            }
          }}
          onEscapeKeyDown={(e) => busy && e.preventDefault()}
          onPointerDownOutside={(e) => busy && e.preventDefault()}
          onInteractOutside={(e) => busy && e.preventDefault()}
          aria-busy={busy || undefined}
          // Without a description nothing describes the dialog; pointing at the title would read it twice.
          {...(description ? {} : { "aria-describedby": undefined })}
          className={cn(
            "fixed top-1/2 left-1/2 z-50 flex max-h-[calc(100vh-48px)] -translate-x-1/2 -translate-y-1/2 flex-col",
            "overflow-hidden rounded-xl border border-line bg-paper shadow-xl",
            widths[width],
            className,
          )}
        >
          <div className="flex shrink-0 items-start gap-4 px-6 pt-6 pb-4">
            <div className="min-w-0 flex-1">
              <RadixDialog.Title className="font-display text-lg leading-snug font-semibold text-ink">
                {title}
              </RadixDialog.Title>
              {description ? (
                <RadixDialog.Description asChild>
                  <div className="mt-1 text-sm leading-relaxed text-muted">{description}</div>
                </RadixDialog.Description>
              ) : null}
            </div>
            <RadixDialog.Close
              aria-label="Close"
              disabled={busy}
              className="-mt-1 -mr-2 inline-flex size-8 shrink-0 items-center justify-center rounded-lg text-muted hover:bg-canvas hover:text-ink disabled:opacity-50"
            >
              <X aria-hidden="true" className="size-4" />
            </RadixDialog.Close>
          </div>
          {onSubmit ? (
            <form noValidate onSubmit={onSubmit} className="flex min-h-0 flex-1 flex-col">
              {body}
            </form>
          ) : (
            body
          )}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}
