/** "Due now" for 0 days, else "Net " + days. */
export function termsText(days: number): string {
  return days === 0 ? "Due now" : `Net ${days}`;
}
