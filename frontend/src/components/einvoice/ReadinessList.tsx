import { CheckCircle2, AlertTriangle } from "lucide-react";
import type { EInvoiceProblem } from "../../lib/bridge";

const PLACES: [string, string][] = [
  ["business", "Your business"],
  ["customer", "Customer"],
  ["invoice", "Invoice"],
  ["line", "Line items"],
];

/** The problems by place, in the order of the places, an unknown place last under its own name. */
export function groupProblems(problems: readonly EInvoiceProblem[]): { heading: string; messages: string[] }[] {
  const known = PLACES.map(([where]) => where);
  const others = [...new Set(problems.map((p) => p.where))].filter((w) => !known.includes(w));
  const order: [string, string][] = [...PLACES, ...others.map((w): [string, string] => [w, w])];
  return order
    .map(([where, heading]) => ({ heading, messages: problems.filter((p) => p.where === where).map((p) => p.message) }))
    .filter((g) => g.messages.length > 0);
}

/** What keeps an e-invoice from being valid, grouped by where to fix it; a line of reassurance when nothing does. */
export function ReadinessList({ problems }: { problems: readonly EInvoiceProblem[] }) {
  if (problems.length === 0) {
    return (
      <p role="status" className="flex items-center gap-2 text-[13px] text-ink-soft">
        <CheckCircle2 aria-hidden="true" className="size-4 shrink-0 text-success" />
        Ready: nothing is missing for this format.
      </p>
    );
  }
  return (
    <div className="flex flex-col gap-3" aria-label="What to fix first">
      {groupProblems(problems).map((group) => (
        <section key={group.heading} aria-label={group.heading}>
          <h3 className="text-[11px] font-semibold tracking-[0.06em] text-muted uppercase">{group.heading}</h3>
          <ul className="mt-1 flex flex-col gap-1">
            {group.messages.map((message, i) => (
              <li key={i} className="flex items-start gap-2 text-[13px] leading-snug text-ink">
                <AlertTriangle aria-hidden="true" className="mt-0.5 size-3.5 shrink-0 text-warning" />
                {message}
              </li>
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}
