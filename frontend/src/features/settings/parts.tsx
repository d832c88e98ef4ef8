import { useCallback, useId, type ReactNode } from "react";
import { useQueryClient, type QueryKey } from "@tanstack/react-query";
import { Button } from "../../components/Button";
import { notifyError, notifySuccess } from "../../lib/notify";

export function Section({
  title,
  description,
  children,
}: {
  title: string;
  description?: ReactNode;
  children: ReactNode;
}) {
  const heading = useId();
  return (
    <section
      aria-labelledby={heading}
      className="rounded-2xl border border-line bg-paper p-6 shadow-[0_1px_2px_rgb(24_23_31/0.04)]"
    >
      <h2 id={heading} className="text-[17px] font-semibold text-ink">
        {title}
      </h2>
      {description ? <p className="mt-1 text-[13px] leading-relaxed text-muted">{description}</p> : null}
      <div className="mt-5">{children}</div>
    </section>
  );
}

export function Loading() {
  return <p className="px-8 py-10 text-center text-sm text-muted">Loading…</p>;
}

/** The page body of a tab: a column of sections. */
export function TabBody({ children }: { children: ReactNode }) {
  return <div className="mx-auto flex w-full max-w-[860px] flex-col gap-5 px-8 py-6">{children}</div>;
}

/** The bar under the Business, Regional and Invoices forms; its button submits the form. */
export function SaveBar({ saving }: { saving: boolean }) {
  return (
    <div className="flex items-center justify-end gap-4 border-t border-line pt-4">
      <p className="text-[13px] text-muted">Changes apply immediately on save.</p>
      <Button type="submit" variant="accent" disabled={saving} className="min-w-[96px]">
        {saving ? "Saving…" : "Save"}
      </Button>
    </div>
  );
}

/**
 * A settings write: on success the named keys go stale and the toast says so;
 * on failure the backend's error is shown and the form keeps its values.
 * Answers whether the write succeeded.
 */
export function useSettingsWrite() {
  const client = useQueryClient();
  return useCallback(
    async (write: () => Promise<unknown>, success: string | undefined, invalidates: QueryKey[]) => {
      try {
        await write();
      } catch (err) {
        notifyError(err);
        return false;
      }
      for (const queryKey of invalidates) void client.invalidateQueries({ queryKey });
      if (success) notifySuccess(success);
      return true;
    },
    [client],
  );
}

/** A timestamp in the web view's locale (medium date, short time); unreadable text as stored. */
export function formatTimestamp(stamp: string): string {
  const time = Date.parse(stamp);
  if (Number.isNaN(time)) return stamp;
  return new Date(time).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
}

/** Whole-number fields are typed as text; these props keep the numeric keyboard and no spinner. */
export const wholeNumberInput = { inputMode: "numeric", autoComplete: "off", className: "tabular" } as const;
