// How an activity entry reads: its labels, its snapshots, and what changed
// between them, so a change can be seen without reading JSON.

const ENTITY: Record<string, string> = { customer: "customer", invoice: "invoice", recurring_template: "recurring" };
const ACTION: Record<string, string> = {
  create: "Created",
  update: "Updated",
  delete: "Deleted",
  archive: "Archived",
  restore: "Restored",
};

export const entityLabel = (type: string) => ENTITY[type] ?? type;
export const actionLabel = (action: string) => ACTION[action] ?? action;

const TIMESTAMP = new Intl.DateTimeFormat(undefined, {
  year: "numeric",
  month: "short",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
});

export function timestampText(stored: string): string {
  const at = new Date(stored);
  return Number.isNaN(at.getTime()) ? stored : TIMESTAMP.format(at);
}

/** A snapshot as the panel shows it: indented JSON, the stored text when it is not JSON, "(none)" without one. */
export function snapshotText(snapshot: string | undefined | null): string {
  if (snapshot === undefined || snapshot === null || snapshot === "") return "(none)";
  try {
    return JSON.stringify(JSON.parse(snapshot), null, 2);
  } catch {
    return snapshot;
  }
}

function parsed(snapshot: string | undefined | null): { ok: boolean; value?: unknown } {
  if (snapshot === undefined || snapshot === null || snapshot === "") return { ok: true, value: undefined };
  try {
    return { ok: true, value: JSON.parse(snapshot) };
  } catch {
    return { ok: false };
  }
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

const SHORT = 80;

/** A value on one line: compact JSON for objects and lists, cut short when long. */
export function compact(value: unknown): string {
  if (value === undefined) return "(none)";
  const text = typeof value === "string" ? JSON.stringify(value) : (JSON.stringify(value) ?? String(value));
  return text.length > SHORT ? `${text.slice(0, SHORT - 1)}…` : text;
}

export interface FieldChange {
  field: string;
  before: string;
  after: string;
}

/**
 * The top-level keys whose values differ between the two snapshots, in the
 * order they appear (the after snapshot's keys first). A missing snapshot
 * counts as an object without keys, so a creation lists every field it set.
 * Null when either side is not a JSON object: there are no fields to compare.
 */
export function changedFields(
  before: string | undefined | null,
  after: string | undefined | null,
): FieldChange[] | null {
  const b = parsed(before);
  const a = parsed(after);
  if (!b.ok || !a.ok) return null;
  const old = b.value === undefined ? {} : b.value;
  const now = a.value === undefined ? {} : a.value;
  if (!isObject(old) || !isObject(now)) return null;
  const keys = [...new Set([...Object.keys(now), ...Object.keys(old)])];
  return keys
    .filter((k) => JSON.stringify(old[k]) !== JSON.stringify(now[k]))
    .map((field) => ({ field, before: compact(old[field]), after: compact(now[field]) }));
}
