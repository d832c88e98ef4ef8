// The statement screen's rules that need no screen: presets, the note on
// other currencies, and which customer stays chosen.
import type { Customer } from "../../lib/bridge";
import {
  firstOfMonth,
  firstOfMonthElevenBack,
  firstOfQuarter,
  firstOfYear,
  previousMonth,
  today,
} from "../../lib/dates";

export interface Period {
  from: string;
  to: string;
}

export const PRESETS: { label: string; period: (now: Date) => Period }[] = [
  { label: "Month to date", period: (now) => ({ from: firstOfMonth(now), to: today(now) }) },
  { label: "Last month", period: (now) => previousMonth(now) },
  { label: "Quarter to date", period: (now) => ({ from: firstOfQuarter(now), to: today(now) }) },
  { label: "Year to date", period: (now) => ({ from: firstOfYear(now), to: today(now) }) },
  { label: "Last 12 months", period: (now) => ({ from: firstOfMonthElevenBack(now), to: today(now) }) },
  { label: "All time", period: (now) => ({ from: "1970-01-01", to: today(now) }) },
];

export function otherCurrencyNote(count: number, currency: string): string {
  const one = count === 1;
  return (
    `Note: ${count} invoice${one ? "" : "s"} in other currencies ${one ? "falls" : "fall"} in this period and ` +
    `${one ? "is" : "are"} not included. Statements are per currency (${currency}).`
  );
}

/**
 * The customer to show once the list arrives: the chosen one while it is
 * still listed, else the first in the list (0 when there is none).
 */
export function chosenCustomer(chosen: number, list: readonly Customer[] | undefined): number {
  if (!list) return chosen;
  if (chosen > 0 && list.some((c) => c.id === chosen)) return chosen;
  return list[0]?.id ?? 0;
}
