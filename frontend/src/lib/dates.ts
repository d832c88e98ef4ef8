// Calendar dates in the machine's local time zone, written as YYYY-MM-DD.

function two(n: number): string {
  return String(n).padStart(2, "0");
}

export function toDateText(d: Date): string {
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

export function today(now: Date = new Date()): string {
  return toDateText(now);
}

export function todayPlus(days: number, now: Date = new Date()): string {
  return toDateText(new Date(now.getFullYear(), now.getMonth(), now.getDate() + days));
}

export function addDays(date: string, days: number): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return date;
  return toDateText(new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]) + days));
}

export function firstOfMonth(now: Date = new Date()): string {
  return toDateText(new Date(now.getFullYear(), now.getMonth(), 1));
}

export function firstOfQuarter(now: Date = new Date()): string {
  return toDateText(new Date(now.getFullYear(), now.getMonth() - (now.getMonth() % 3), 1));
}

export function firstOfYear(now: Date = new Date()): string {
  return toDateText(new Date(now.getFullYear(), 0, 1));
}

export function previousMonth(now: Date = new Date()): { from: string; to: string } {
  return {
    from: toDateText(new Date(now.getFullYear(), now.getMonth() - 1, 1)),
    to: toDateText(new Date(now.getFullYear(), now.getMonth(), 0)),
  };
}

/** The first day of the month eleven months back: a twelve-month window. */
export function firstOfMonthElevenBack(now: Date = new Date()): string {
  return toDateText(new Date(now.getFullYear(), now.getMonth() - 11, 1));
}
