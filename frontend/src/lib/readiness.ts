import type { Readiness } from "./bridge";
import { joinLabels } from "./format";

export interface SendReadiness {
  allowed: boolean;
  /** Why sending is not allowed; shown as the disabled button's tooltip. */
  reason?: string;
}

export function sendReadiness(readiness: Readiness | undefined): SendReadiness {
  if (!readiness) return { allowed: true };
  if (readiness.canSend && readiness.blocking.length === 0) return { allowed: true };
  const labels = readiness.blocking.map((g) => g.label).filter((l) => l !== "");
  const reason =
    labels.length > 0
      ? `You can’t send invoices yet. Add ${joinLabels(labels)} in Settings.`
      : `You can’t send invoices yet. Finish your business details in Settings.`;
  return { allowed: false, reason };
}
