// The backend names the kinds of records that changed when something other
// than this page wrote them (the hourly pass, the catch-up at launch, a
// command-line call); the screens showing them read again.
import type { QueryClient } from "@tanstack/react-query";

export const BOOKS_CHANGED_EVENT = "ledgora:books-changed";

// The first part of every key (see queries.ts) whose read shows records of
// each kind: an invoice and a template show their customer's name, a
// statement its customer's invoices and payments.
const SHOWN_UNDER: Record<string, readonly string[]> = {
  customers: ["customers", "invoices", "invoice", "statement", "recurring"],
  invoices: ["invoices", "invoice", "statement"],
  payments: ["invoices", "invoice", "statement"],
  recurring: ["recurring"],
  settings: ["settings", "onboarding"],
  activity: ["activity"],
};

/** The first parts of the keys to read again for the kinds in an event's detail; none for a detail of another shape. */
export function prefixesFor(detail: unknown): Set<string> {
  const kinds = (detail as { kinds?: unknown } | null)?.kinds;
  const prefixes = new Set<string>();
  if (!Array.isArray(kinds)) return prefixes;
  for (const kind of kinds) {
    if (typeof kind !== "string" || !Object.hasOwn(SHOWN_UNDER, kind)) continue;
    for (const prefix of SHOWN_UNDER[kind]) prefixes.add(prefix);
  }
  return prefixes;
}

/** Reads again what the changed kinds show, until the returned function is called. */
export function listenForBookChanges(client: QueryClient, target: EventTarget = window): () => void {
  const onChange = (event: Event) => {
    const prefixes = prefixesFor((event as CustomEvent<unknown>).detail);
    if (prefixes.size === 0) return;
    void client.invalidateQueries({
      predicate: (query) => prefixes.has(String(query.queryKey[0])),
    });
  };
  target.addEventListener(BOOKS_CHANGED_EVENT, onChange);
  return () => target.removeEventListener(BOOKS_CHANGED_EVENT, onChange);
}
