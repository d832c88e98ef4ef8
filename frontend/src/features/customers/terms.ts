/** Payment terms as the lists show them. */
export function termsText(days: number): string {
  return days === 0 ? "Due now" : `Net ${days}`;
}
