import { Button } from "../../components/Button";
import type { CatchUpChoice, RecurringTemplate } from "../../lib/bridge";
import { formatDate } from "../../lib/format";

const choices: { choice: CatchUpChoice; label: string }[] = [
  { choice: "all", label: "Generate all" },
  { choice: "latest", label: "Only the latest" },
  { choice: "skip", label: "Skip to today" },
];

/**
 * Templates whose missed runs reach back more than a year bill nothing until
 * the user says what to do with them.
 */
export function CatchUpQuestions({
  templates,
  dateFormat,
  busy,
  onChoose,
}: {
  templates: RecurringTemplate[];
  dateFormat: string | undefined;
  busy: boolean;
  onChoose: (template: RecurringTemplate, choice: CatchUpChoice) => void;
}) {
  const waiting = templates.filter((t) => t.catchUp === "waiting");
  if (waiting.length === 0) return null;
  return (
    <section aria-label="Missed runs waiting for you" className="mb-5 flex flex-col gap-3">
      {waiting.map((t) => (
        <div
          key={t.id}
          role="group"
          aria-label={t.name}
          className="flex flex-wrap items-center gap-3 rounded-xl border border-warning/30 bg-warning-soft px-4 py-3 text-[13px]"
        >
          <div className="min-w-0 flex-1">
            <p className="font-medium text-ink">
              “{t.name}” has missed every run since {formatDate(t.nextRunDate, dateFormat)}
            </p>
            <p className="text-ink-soft">
              That is more than a year ago, so nothing was generated for {t.customerName}. Bill every missed run, only
              the latest one, or none of them?
            </p>
          </div>
          <div className="flex gap-2">
            {choices.map(({ choice, label }) => (
              <Button key={choice} variant="outline" size="sm" disabled={busy} onClick={() => onChoose(t, choice)}>
                {label}
              </Button>
            ))}
          </div>
        </div>
      ))}
    </section>
  );
}
