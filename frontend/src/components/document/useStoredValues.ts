import { useCallback, useLayoutEffect, useRef } from "react";
import type { Path, PathValue, UseFormReturn } from "react-hook-form";
import { changedFields, refreshedValues, sameValues, type DocumentValues } from "./documentForm";

/**
 * Keeps the editor in step with the stored document without losing what the
 * user typed. A refreshed detail (after a payment or a status change) replaces
 * the form only while the user has changed nothing; otherwise only the fields
 * they left alone follow it. Returns what the user's own save calls to show
 * what the backend stored.
 */
export function useStoredValues<V extends DocumentValues>(form: UseFormReturn<V>, stored: V | undefined) {
  // The last stored values handled, and the ones the user's edits are measured against.
  const seen = useRef(stored);
  const base = useRef(stored);

  // Before paint, so the screen never shows new figures beside old fields.
  useLayoutEffect(() => {
    if (!stored || stored === seen.current) return;
    seen.current = stored;
    const before = base.current;
    base.current = stored;
    const current = form.getValues();
    if (!before || sameValues(current, before)) {
      form.reset(stored);
      return;
    }
    const next = refreshedValues(current, before, stored);
    for (const field of changedFields(current, next)) {
      form.setValue(field as Path<V>, next[field] as PathValue<V, Path<V>>);
    }
  }, [stored, form]);

  return useCallback(
    (saved: V) => {
      base.current = saved;
      form.reset(saved);
    },
    [form],
  );
}
