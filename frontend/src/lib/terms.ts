// Payment terms as the pickers offer them and as lists show them.

/** The terms every picker offers; other stored terms are shown beside them as they are. */
export const TERMS_CHOICES: { days: number; label: string }[] = [
  { days: 0, label: "Due on receipt" },
  { days: 7, label: "Net 7" },
  { days: 14, label: "Net 14" },
  { days: 30, label: "Net 30" },
  { days: 45, label: "Net 45" },
  { days: 60, label: "Net 60" },
  { days: 90, label: "Net 90" },
];

/** "Due now" for 0 days, else "Net " + days. */
export function termsText(days: number): string {
  return days === 0 ? "Due now" : `Net ${days}`;
}
