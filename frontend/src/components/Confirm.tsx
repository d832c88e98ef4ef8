import { createContext, useCallback, useContext, useRef, useState, type ReactNode } from "react";
import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { Button } from "./Button";

export interface ConfirmOptions {
  title: string;
  description?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  tone?: "danger" | "normal";
}

type Confirm = (options: ConfirmOptions) => Promise<boolean>;

const ConfirmContext = createContext<Confirm | null>(null);

interface Pending {
  options: ConfirmOptions;
  resolve: (confirmed: boolean) => void;
}

/** One confirmation dialog for the whole page; a new request replaces an open one. */
export function ConfirmProvider({ children }: { children: ReactNode }) {
  const [pending, setPending] = useState<Pending | null>(null);
  const current = useRef<Pending | null>(null);
  const confirmButton = useRef<HTMLButtonElement>(null);

  const settle = useCallback((confirmed: boolean) => {
    const open = current.current;
    current.current = null;
    setPending(null);
    open?.resolve(confirmed);
  }, []);

  const confirm = useCallback<Confirm>((options) => {
    current.current?.resolve(false);
    return new Promise<boolean>((resolve) => {
      const next = { options, resolve };
      current.current = next;
      setPending(next);
    });
  }, []);

  const options = pending?.options;
  const danger = options?.tone === "danger";
  return (
    <ConfirmContext.Provider value={confirm}>
      {children}
      <AlertDialog.Root open={pending !== null} onOpenChange={(open) => !open && settle(false)}>
        <AlertDialog.Portal>
          <AlertDialog.Overlay className="fixed inset-0 z-50 bg-ink/30 backdrop-blur-[1px]" />
          <AlertDialog.Content
            onOpenAutoFocus={(e) => {
              e.preventDefault();
              confirmButton.current?.focus();
            }}
            // Without a description nothing describes the dialog; pointing at the title would read it twice.
            {...(options?.description ? {} : { "aria-describedby": undefined })}
            className="fixed top-1/2 left-1/2 z-50 w-[min(440px,calc(100vw-48px))] -translate-x-1/2 -translate-y-1/2 rounded-xl border border-line bg-paper p-6 shadow-xl"
          >
            <AlertDialog.Title className="font-display text-lg font-semibold text-ink">
              {options?.title}
            </AlertDialog.Title>
            {options?.description ? (
              <AlertDialog.Description asChild>
                <div className="mt-2 text-sm leading-relaxed text-ink-soft">{options.description}</div>
              </AlertDialog.Description>
            ) : null}
            <div className="mt-6 flex justify-end gap-2">
              <Button variant="ghost" onClick={() => settle(false)}>
                {options?.cancelLabel ?? "Cancel"}
              </Button>
              <Button ref={confirmButton} variant={danger ? "danger" : "accent"} onClick={() => settle(true)}>
                {options?.confirmLabel ?? "Confirm"}
              </Button>
            </div>
          </AlertDialog.Content>
        </AlertDialog.Portal>
      </AlertDialog.Root>
    </ConfirmContext.Provider>
  );
}

export function useConfirm(): Confirm {
  const confirm = useContext(ConfirmContext);
  if (!confirm) throw new Error("useConfirm must be used inside <ConfirmProvider>");
  return confirm;
}
