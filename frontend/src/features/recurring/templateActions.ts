// What the template list's buttons do: run now, pause or resume, delete and
// "Run all due", each with its confirmation, refresh and notice.
import { useQueryClient } from "@tanstack/react-query";
import { useConfirm } from "../../components/Confirm";
import * as bridge from "../../lib/bridge";
import type { CatchUpChoice, RecurringTemplate } from "../../lib/bridge";
import { useInFlight } from "../../lib/inFlight";
import { notify, notifyError, useWrite } from "../../lib/notify";
import { keys } from "../../lib/queries";
import { catchUpNotice, runAllDueNotice, runNowNotice, type Notice } from "./runResults";

function show(notice: Notice) {
  notify(notice.kind, notice.title, notice.description);
}

export function useTemplateActions() {
  const client = useQueryClient();
  const confirm = useConfirm();
  const single = useInFlight();
  const all = useInFlight();
  const deciding = useInFlight();

  // Generated invoices show in the invoice list and move the templates' dates.
  const refresh = () => {
    void client.invalidateQueries({ queryKey: keys.recurringList() });
    void client.invalidateQueries({ queryKey: keys.allInvoices() });
  };

  const pause = useWrite({
    write: ({ id, paused }: { id: number; paused: boolean }) => bridge.recurring.SetPaused(id, paused),
    invalidates: [keys.recurringList()],
    success: (t) => `"${t.name}" ${t.isPaused ? "paused" : "resumed"}`,
  });
  const del = useWrite({
    write: (id: number) => bridge.recurring.Delete(id),
    invalidates: [keys.recurringList()],
    success: "Template deleted",
  });

  async function runNow(t: RecurringTemplate) {
    if (single.busy) return;
    const go = await confirm(
      t.isPaused
        ? {
            title: "Generate from a paused template?",
            description: `“${t.name}” is paused, so Ledgora is not billing ${t.customerName} on schedule. This creates one invoice dated today and leaves the template paused.`,
            confirmLabel: "Generate invoice",
          }
        : {
            title: `Generate an invoice for ${t.name} now?`,
            description:
              "It is dated today. This does not skip or advance the schedule, and the next run still happens as planned.",
            confirmLabel: "Generate invoice",
          },
    );
    if (!go) return;
    await single.run("busy", async () => {
      try {
        const result = await bridge.recurring.RunNow(t.id);
        refresh();
        show(runNowNotice(result));
      } catch (err) {
        notifyError(err);
      }
    });
  }

  const runAllDue = () =>
    all.run("busy", async () => {
      try {
        const result = await bridge.recurring.GenerateDue();
        if ((result.created ?? []).length > 0) {
          try {
            await bridge.invoices.MarkOverdue();
          } catch {
            // The hourly sweep marks them later.
          }
        }
        refresh();
        show(runAllDueNotice(result));
      } catch (err) {
        notifyError(err);
      }
    });

  const resolveCatchUp = (t: RecurringTemplate, choice: CatchUpChoice) =>
    deciding.run("busy", async () => {
      try {
        const result = await bridge.recurring.ResolveCatchUp(t.id, choice);
        refresh();
        show(catchUpNotice(choice, result));
      } catch (err) {
        notifyError(err);
      }
    });

  async function remove(t: RecurringTemplate) {
    if (del.isPending) return;
    const go = await confirm({
      title: `Delete the template ${t.name}?`,
      description: "Invoices it has already generated are kept. No further invoices will be created from it.",
      confirmLabel: "Delete template",
      tone: "danger",
    });
    if (go) del.mutate(t.id);
  }

  return {
    runNow,
    runningNow: single.busy,
    runAllDue,
    runningAll: all.busy,
    resolveCatchUp,
    resolving: deciding.busy,
    setPaused: (t: RecurringTemplate, paused: boolean) => pause.mutate({ id: t.id, paused }),
    pausing: pause.isPending,
    remove,
    deleting: del.isPending,
  };
}

export type TemplateActions = ReturnType<typeof useTemplateActions>;
