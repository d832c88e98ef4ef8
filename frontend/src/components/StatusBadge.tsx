import { cn } from "../lib/cn";

const tones: Record<string, string> = {
  draft: "bg-canvas text-muted ring-line-strong",
  sent: "bg-accent-soft text-accent-deep ring-accent/25",
  issued: "bg-accent-soft text-accent-deep ring-accent/25",
  paid: "bg-success-soft text-success ring-success/25",
  overdue: "bg-danger-soft text-danger ring-danger/25",
  void: "bg-canvas text-faint ring-line line-through",
};

/** A document's status as stored, in capitals; an unknown word still shows, in grey. */
export function StatusBadge({ status, className }: { status: string; className?: string }) {
  return (
    <span
      className={cn(
        "inline-flex h-5 items-center rounded-md px-1.5 text-[10.5px] font-semibold tracking-[0.06em] ring-1 ring-inset",
        tones[status] ?? tones.draft,
        className,
      )}
    >
      {status.toUpperCase()}
    </span>
  );
}
