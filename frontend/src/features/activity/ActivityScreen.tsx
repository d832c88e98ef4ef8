import { memo, useCallback, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useVirtualizer } from "@tanstack/react-virtual";
import { ChevronRight } from "lucide-react";
import { ListState } from "../../components/ListState";
import { PageHeader } from "../../components/PageHeader";
import type { ActivityEntry } from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { queries } from "../../lib/queries";
import { actionLabel, changedFields, entityLabel, snapshotText, timestampText } from "./activityText";

const FILTERS = [
  { label: "All", type: "" },
  { label: "Customers", type: "customer" },
  { label: "Invoices", type: "invoice" },
  { label: "Recurring", type: "recurring_template" },
];

// A closed entry is one line; an open one is as tall as its snapshots, so
// rows are measured once drawn and the estimate only places the rest.
const ESTIMATE = 52;
const estimate = () => ESTIMATE;

/** `/activity`: the newest 200 changes, optionally of one kind, read-only. */
export function ActivityScreen() {
  const [type, setType] = useState("");
  const list = useQuery(queries.activity(type));
  const entries = list.data ?? [];
  return (
    <div className="flex h-full min-h-0 flex-col">
      <PageHeader
        title="Activity Log"
        description="Every change made in the app, with timestamps and before/after values."
      />
      <div role="group" aria-label="Entity type" className="flex shrink-0 flex-wrap gap-1 px-8 pt-5 pb-4">
        {FILTERS.map((f) => (
          <button
            key={f.label}
            type="button"
            aria-pressed={f.type === type}
            onClick={() => setType(f.type)}
            className={cn(
              "h-8 rounded-lg px-3 text-[13px] font-medium transition-colors",
              f.type === type
                ? "bg-accent-soft text-accent-deep ring-1 ring-accent/25 ring-inset"
                : "text-muted hover:bg-ink/[0.04] hover:text-ink",
            )}
          >
            {f.label}
          </button>
        ))}
      </div>
      <div className="flex min-h-0 flex-1 flex-col px-8 pb-6">
        <ListState
          isLoading={list.isLoading}
          error={list.error}
          isEmpty={entries.length === 0}
          empty="No activity yet."
        >
          <EntryList key={type} entries={entries} />
        </ListState>
      </div>
    </div>
  );
}

function EntryList({ entries }: { entries: ActivityEntry[] }) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState<ReadonlySet<number>>(() => new Set());
  const getItemKey = useCallback((index: number) => entries[index].id, [entries]);
  // eslint-disable-next-line react-hooks/incompatible-library -- the build has no React Compiler, so nothing memoises the virtualiser's functions
  const virtualizer = useVirtualizer({
    count: entries.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: estimate,
    getItemKey,
    overscan: 6,
  });
  const toggle = useCallback((id: number) => {
    setOpen((was) => {
      const next = new Set(was);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);

  // Sized by the screen, never by its rows: the list is the one thing that scrolls.
  return (
    <div
      ref={scrollRef}
      data-testid="activity-list"
      className="min-h-0 flex-1 overflow-auto overscroll-contain rounded-xl border border-line [contain:strict] [overflow-anchor:none]"
    >
      <ul aria-label="Activity" className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => (
          <li
            key={item.key}
            data-index={item.index}
            ref={virtualizer.measureElement}
            className="absolute top-0 left-0 w-full"
            style={{ transform: `translateY(${item.start}px)` }}
          >
            <Entry entry={entries[item.index]} open={open.has(entries[item.index].id)} onToggle={toggle} />
          </li>
        ))}
      </ul>
    </div>
  );
}

const Entry = memo(function Entry({
  entry,
  open,
  onToggle,
}: {
  entry: ActivityEntry;
  open: boolean;
  onToggle: (id: number) => void;
}) {
  const expandable = Boolean(entry.before) || Boolean(entry.after);
  const line = (
    <>
      <ChevronRight
        aria-hidden="true"
        className={cn(
          "size-4 shrink-0 text-faint transition-transform",
          open && "rotate-90",
          !expandable && "invisible",
        )}
      />
      <time dateTime={entry.timestamp} className="w-[150px] shrink-0 text-[12.5px] text-muted tabular">
        {timestampText(entry.timestamp)}
      </time>
      {/* A column of its own, as wide as the widest badge, so the columns after it line up. */}
      <span data-column="entity" className="flex w-[76px] shrink-0">
        <span className="inline-flex h-5 max-w-full items-center truncate rounded-md bg-canvas px-1.5 text-[11px] font-medium text-ink-soft ring-1 ring-line-strong ring-inset">
          {entityLabel(entry.entityType)}
        </span>
      </span>
      <span data-column="action" className="w-[72px] shrink-0 text-[13px] font-medium text-ink">
        {actionLabel(entry.action)}
      </span>
      <span data-column="summary" className="min-w-0 flex-1 truncate text-[13px] text-ink-soft">
        {entry.summary}
      </span>
    </>
  );
  const row = "flex h-[52px] w-full items-center gap-3 px-4 text-left";
  return (
    <div data-testid="activity-entry" className="border-b border-line">
      {expandable ? (
        <button
          type="button"
          aria-expanded={open}
          onClick={() => onToggle(entry.id)}
          className={cn(row, "hover:bg-canvas/70")}
        >
          {line}
        </button>
      ) : (
        <div className={row}>{line}</div>
      )}
      {open ? <Detail entry={entry} /> : null}
    </div>
  );
});

function Detail({ entry }: { entry: ActivityEntry }) {
  const changes = changedFields(entry.before, entry.after);
  return (
    <div className="flex flex-col gap-3 px-4 pb-4 pl-11">
      {changes ? (
        <section aria-label="Changed fields">
          <h3 className="mb-1 text-[11px] font-semibold tracking-[0.06em] text-muted uppercase">Changed fields</h3>
          {changes.length === 0 ? (
            <p className="text-[13px] text-muted">No field changed.</p>
          ) : (
            <ul className="flex flex-col gap-0.5 font-mono text-[12.5px]">
              {changes.map((c) => (
                <li key={c.field} data-testid="changed-field" className="break-all">
                  <span className="font-semibold text-ink">{c.field}</span>:{" "}
                  <span className="text-danger-deep">{c.before}</span>
                  {" → "}
                  <span className="text-success">{c.after}</span>
                </li>
              ))}
            </ul>
          )}
        </section>
      ) : null}
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        <Panel title="Before" text={snapshotText(entry.before)} />
        <Panel title="After" text={snapshotText(entry.after)} />
      </div>
    </div>
  );
}

function Panel({ title, text }: { title: string; text: string }) {
  return (
    <section aria-label={title} className="min-w-0">
      <h3 className="mb-1 text-[11px] font-semibold tracking-[0.06em] text-muted uppercase">{title}</h3>
      {/* Wrapped and as tall as its text: a box scrolling inside the list would be a second scroll bar. */}
      <pre className="rounded-lg border border-line bg-canvas p-3 font-mono text-[12px] leading-snug break-all whitespace-pre-wrap text-ink select-text">
        {text}
      </pre>
    </section>
  );
}
