// What the user is told after generating invoices from templates.
import type { GenerateDueResult, RunNowResult } from "../../lib/bridge";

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
  return { kind: "success", title: n === 0 ? "No templates were due" : `${count(n, "invoice")} generated` };
}

export function runNowNotice(result: RunNowResult): Notice {
  if (result.created) return { kind: "success", title: `Invoice ${result.invoiceNumber} generated`.trim() };
  return {
    kind: "info",
    title: `This period already has invoice ${result.invoiceNumber || "generated"}`,
    description: "Delete that invoice first if you want to regenerate it.",
  };
}
