// How a template's schedule reads on screen, and the choices that set it.

export const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"] as const;
const SHORT_WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"] as const;

/** Day-of-month anchors from 31 up mean the month's last day, whatever its length. */
export const LAST_DAY = 31;

const PERIODIC: Record<string, string> = { monthly: "Monthly", quarterly: "Quarterly", yearly: "Yearly" };

export function cadenceText(cadence: string, dayOfMonth: number | null, dayOfWeek: number | null): string {
  if (cadence === "weekly") return `Weekly · ${SHORT_WEEKDAYS[dayOfWeek ?? 1] ?? "?"}`;
  const name = PERIODIC[cadence];
  if (!name) return cadence;
  const day = dayOfMonth ?? 1;
  return `${name} · ${day >= LAST_DAY ? "last day" : `day ${day}`}`;
}

export function ordinal(n: number): string {
  const teen = n % 100 >= 11 && n % 100 <= 13;
  const suffix = teen ? "th" : (({ 1: "st", 2: "nd", 3: "rd" } as Record<number, string>)[n % 10] ?? "th");
  return `${n}${suffix}`;
}

/**
 * The 1st to the 28th, which every month has, then the last day. A stored
 * 29 or 30 (possible through the backend) gets a choice of its own so the
 * editor shows what is stored instead of silently moving it.
 */
export function dayOfMonthChoices(stored?: number | null): { value: number; label: string }[] {
  const days = Array.from({ length: 28 }, (_, i) => ({ value: i + 1, label: ordinal(i + 1) }));
  if (stored === 29 || stored === 30) days.push({ value: stored, label: ordinal(stored) });
  return [...days, { value: LAST_DAY, label: "Last day of month" }];
}
