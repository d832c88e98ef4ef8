import { cn } from "../lib/cn";

export interface StatusChoice {
  label: string;
  /** The status the list is read with; "" for every one. */
  value: string;
}

export interface StatusFilterProps {
  choices: readonly StatusChoice[];
  value: string;
  onChange: (value: string) => void;
}

/** The row of status buttons above a list: one pressed at a time. */
export function StatusFilter({ choices, value, onChange }: StatusFilterProps) {
  return (
    <div role="group" aria-label="Status" className="flex shrink-0 flex-wrap gap-1 px-8 pt-5 pb-4">
      {choices.map((f) => {
        const selected = f.value === value;
        return (
          <button
            key={f.label}
            type="button"
            aria-pressed={selected}
            onClick={() => onChange(f.value)}
            className={cn(
              "h-8 rounded-lg px-3 text-[13px] font-medium transition-colors",
              selected
                ? "bg-accent-soft text-accent-deep ring-1 ring-accent/25 ring-inset"
                : "text-muted hover:bg-ink/[0.04] hover:text-ink",
            )}
          >
            {f.label}
          </button>
        );
      })}
    </div>
  );
}
