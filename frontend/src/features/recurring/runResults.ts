// What the user is told after generating invoices from templates.
import type { CatchUpChoice, CatchUpResult, GenerateDueResult, RunNowResult } from "../../lib/bridge";

export interface Notice {
  kind: "success" | "info" | "warning" | "error";
  title: string;
  description?: string;
}

function count(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? "" : "s"}`;
}

/** The one notice that sums up a "Run all due". */
export function runAllDueNotice(result: GenerateDueResult): Notice {
  const n = (result.created ?? []).length;
  const { failed, skippedArchived } = result;
  if (failed > 0) {
    return {
      kind: "error",
      title:
        n > 0
          ? `${count(n, "invoice")} generated, ${count(failed, "template")} failed`
          : `${count(failed, "template")} couldn’t generate an invoice`,
      description: "Ledgora will retry them automatically. Settings → App → Open log says why.",
    };
  }
  if (skippedArchived > 0) {
    return {
      kind: "warning",
      title:
        n === 0
          ? `${count(skippedArchived, "template")} skipped because the customer is archived`
          : `${count(n, "invoice")} generated, ${skippedArchived} skipped because the customer is archived`,
      description: "Restore the customer to start billing them again.",
    };
  }
  const waiting = result.awaitingDecision ?? 0;
  if (waiting > 0) {
    return {
      kind: "warning",
      title: `${n > 0 ? `${count(n, "invoice")} generated, ` : ""}${count(waiting, "template")} waiting for your decision`,
      description: "Their missed runs go back more than a year. Choose above what to bill.",
    };
  }
  return { kind: "success", title: n === 0 ? "No templates were due" : `${count(n, "invoice")} generated` };
}

/** What the user is told once a waiting catch-up is settled. */
export function catchUpNotice(choice: CatchUpChoice, result: CatchUpResult): Notice {
  const n = (result.created ?? []).length;
  if (choice === "skip")
    return { kind: "success", title: "Missed runs skipped", description: "Billing resumes at the next run." };
  const title = `${count(n, "invoice")} generated`;
  if (result.template.catchUp === "all") {
    return { kind: "success", title, description: "The rest follow at the next hourly run." };
  }
  return { kind: "success", title };
}

export function runNowNotice(result: RunNowResult): Notice {
  if (result.created) return { kind: "success", title: `Invoice ${result.invoiceNumber} generated`.trim() };
  return {
    kind: "info",
    title: `This period already has invoice ${result.invoiceNumber || "generated"}`,
    description: "Delete that invoice first if you want to regenerate it.",
  };
}
