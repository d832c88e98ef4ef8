import type { MouseEvent, ReactNode } from "react";
import { Link, useNavigate } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { Pause, Play, Plus, Trash2, Zap } from "lucide-react";
import { Button } from "../../components/Button";
import { ListState } from "../../components/ListState";
import { PageHeader } from "../../components/PageHeader";
import { Tooltip } from "../../components/Tooltip";
import type { RecurringTemplate } from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { formatDate } from "../../lib/format";
import { queries } from "../../lib/queries";
import { CatchUpQuestions } from "./CatchUpQuestions";
import { useTemplateActions, type TemplateActions } from "./templateActions";
import { cadenceText } from "./schedule";

const newTemplateLink =
  "inline-flex h-9 items-center gap-2 rounded-lg bg-accent px-3.5 text-sm font-medium text-white shadow-sm transition-colors hover:bg-accent-deep [&_svg]:size-4";

/** `/recurring`: the templates in the backend's order, active before paused, soonest first. */
export function RecurringScreen() {
  const list = useQuery(queries.recurringList());
  const navigate = useNavigate();
  const actions = useTemplateActions();
  const templates = list.data ?? [];
  const { data: regional } = useQuery(queries.regional());

  return (
    <>
      <PageHeader
        title="Recurring"
        description="Templates that generate invoices on a schedule."
        actions={
          <>
            <Button variant="outline" disabled={actions.runningAll} onClick={() => void actions.runAllDue()}>
              <Zap aria-hidden="true" />
              {actions.runningAll ? "Running…" : "Run all due"}
            </Button>
            <Link to="/recurring/new" className={newTemplateLink}>
              <Plus aria-hidden="true" />
              New template
            </Link>
          </>
        }
      />
      <div className="px-8 pt-5 pb-8">
        <CatchUpQuestions
          templates={templates}
          dateFormat={regional?.dateFormat}
          busy={actions.resolving}
          onChoose={(t, choice) => void actions.resolveCatchUp(t, choice)}
        />
        <ListState
          isLoading={list.isLoading}
          error={list.error}
          isEmpty={templates.length === 0}
          empty={
            <div className="flex flex-col items-center gap-1 py-6">
              <p className="text-[15px] font-medium text-ink">No templates yet.</p>
              <p>A template generates invoices automatically on the schedule you set.</p>
              <div className="mt-4">
                <Button variant="accent" onClick={() => navigate("/recurring/new")}>
                  <Plus aria-hidden="true" />
                  New template
                </Button>
              </div>
            </div>
          }
        >
          <TemplateTable templates={templates} actions={actions} onOpen={(id) => navigate(`/recurring/${id}`)} />
        </ListState>
      </div>
    </>
  );
}

const head =
  "whitespace-nowrap px-2 py-2.5 text-left lg:px-3 text-[11px] font-semibold tracking-[0.06em] text-muted uppercase first:pl-4 last:pr-4";
const cell = "border-t border-line px-2 py-2.5 first:pl-4 last:pr-4 lg:px-3";

function TemplateTable({
  templates,
  actions,
  onOpen,
}: {
  templates: RecurringTemplate[];
  actions: TemplateActions;
  onOpen: (id: number) => void;
}) {
  const { data: regional } = useQuery(queries.regional());
  const dateFormat = regional?.dateFormat;
  return (
    <div className="overflow-x-auto rounded-xl border border-line">
      <table className="w-full border-collapse text-sm">
        <thead className="bg-canvas">
          <tr>
            <th className={head}>Name</th>
            <th className={head}>Customer</th>
            <th className={head}>Cadence</th>
            <th className={head}>Next run</th>
            <th className={head}>Last run</th>
            <th className={head}>Status</th>
            <th className={cn(head, "w-[132px]")}>
              <span className="sr-only">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {templates.map((t) => (
            <tr
              key={t.id}
              data-testid="template-row"
              tabIndex={0}
              onClick={() => onOpen(t.id)}
              onKeyDown={(e) => {
                if (e.target === e.currentTarget && (e.key === "Enter" || e.key === " ")) {
                  e.preventDefault();
                  onOpen(t.id);
                }
              }}
              className="cursor-pointer hover:bg-canvas/70 focus-visible:bg-accent-soft/40"
            >
              <td className={cn(cell, "font-medium text-ink")}>{t.name}</td>
              <td className={cn(cell, "text-ink")}>
                <span className="flex flex-wrap items-center gap-2">
                  {t.customerName}
                  {t.customerArchived ? (
                    <Tooltip content="Scheduled generation is paused while the customer is archived">
                      <span className="inline-flex h-5 items-center rounded-md bg-danger-soft px-1.5 text-[11px] font-medium text-danger ring-1 ring-danger/25 ring-inset">
                        Customer archived
                      </span>
                    </Tooltip>
                  ) : null}
                </span>
              </td>
              <td className={cn(cell, "text-ink-soft")}>{cadenceText(t.cadence, t.dayOfMonth, t.dayOfWeek)}</td>
              <td className={cn(cell, "whitespace-nowrap text-ink-soft tabular")}>
                {formatDate(t.nextRunDate, dateFormat)}
              </td>
              <td className={cn(cell, "whitespace-nowrap text-ink-soft tabular")}>
                {t.lastRunDate ? formatDate(t.lastRunDate, dateFormat) : "—"}
              </td>
              <td className={cell}>
                <span
                  className={cn(
                    "inline-flex h-5 items-center rounded-md px-1.5 text-[11px] font-medium ring-1 ring-inset",
                    t.isPaused
                      ? "bg-canvas text-muted ring-line-strong"
                      : t.catchUp === "waiting"
                        ? "bg-warning-soft text-warning ring-warning/25"
                        : "bg-success-soft text-success ring-success/25",
                  )}
                >
                  {status(t)}
                </span>
              </td>
              <td className={cn(cell, "text-right")} onClick={stop} onKeyDown={stop}>
                <RowButtons template={t} actions={actions} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

// Clicks on the row's buttons do not open the template.
function stop(e: MouseEvent | React.KeyboardEvent) {
  e.stopPropagation();
}

function status(t: RecurringTemplate): string {
  if (t.isPaused) return "Paused";
  return t.catchUp === "waiting" ? "Waiting for you" : "Active";
}

function runNowTip(t: RecurringTemplate): string {
  if (t.customerArchived) return `${t.customerName} is archived. Restore them before generating invoices`;
  return t.isPaused ? "Run now (this template is paused)" : "Run now";
}

function IconButton({
  label,
  tip,
  disabled,
  onClick,
  className,
  children,
}: {
  label: string;
  tip: string;
  disabled: boolean;
  onClick: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <Tooltip content={tip}>
      <Button
        size="icon"
        variant="ghost"
        aria-label={label}
        disabled={disabled}
        className={cn("size-8! border-transparent text-muted hover:text-ink", className)}
        onClick={onClick}
      >
        {children}
      </Button>
    </Tooltip>
  );
}

function RowButtons({ template: t, actions }: { template: RecurringTemplate; actions: TemplateActions }) {
  return (
    <span className="inline-flex items-center gap-1">
      <IconButton
        label="Run now"
        tip={runNowTip(t)}
        disabled={actions.runningNow || t.customerArchived}
        onClick={() => void actions.runNow(t)}
      >
        <Zap aria-hidden="true" />
      </IconButton>
      <IconButton
        label={t.isPaused ? "Resume" : "Pause"}
        tip={t.isPaused ? "Resume" : "Pause"}
        disabled={actions.pausing}
        onClick={() => actions.setPaused(t, !t.isPaused)}
      >
        {t.isPaused ? <Play aria-hidden="true" /> : <Pause aria-hidden="true" />}
      </IconButton>
      <IconButton
        label="Delete"
        tip="Delete"
        disabled={actions.deleting}
        className="hover:text-danger"
        onClick={() => void actions.remove(t)}
      >
        <Trash2 aria-hidden="true" />
      </IconButton>
    </span>
  );
}
