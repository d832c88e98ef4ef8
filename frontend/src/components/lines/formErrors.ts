import { notifyFailure } from "../../lib/notify";
import { lineErrorSummary } from "./lineChecks";

/**
 * The toast of a refused submit in an editor with line items: the first line
 * problem when there is one, else a pointer to the highlighted fields.
 */
export function notifyInvalidForm(errors: { lines?: unknown }): void {
  const summary = lineErrorSummary(errors.lines as Parameters<typeof lineErrorSummary>[0]);
  if (summary) notifyFailure("Fix line item errors before saving", summary);
  else notifyFailure("Fix the highlighted fields before saving");
}
