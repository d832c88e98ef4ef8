import type { ChangeEvent } from "react";

/** Upper-cases what is typed without moving the caret. */
export function upperCaseInPlace(e: ChangeEvent<HTMLInputElement>) {
  const el = e.target;
  const upper = el.value.toUpperCase();
  if (upper === el.value) return;
  const { selectionStart, selectionEnd } = el;
  el.value = upper;
  el.setSelectionRange(selectionStart, selectionEnd);
}
