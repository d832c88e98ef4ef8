import { describe, expect, it } from "vitest";
import { runAllDueNotice, runNowNotice } from "./runResults";

const due = (created: number, failed: number, skippedArchived: number) => ({
  created: Array.from({ length: created }, (_, i) => 100 + i),
  dueTemplates: created + failed,
  failed,
  skippedArchived,
  awaitingDecision: 0,
});

describe("the notice after Run all due", () => {
  it.each([
    [2, 1, 0, "error", "2 invoices generated, 1 template failed"],
    [1, 2, 4, "error", "1 invoice generated, 2 templates failed"],
    [0, 1, 0, "error", "1 template couldn’t generate an invoice"],
    [0, 3, 0, "error", "3 templates couldn’t generate an invoice"],
    [0, 0, 3, "warning", "3 templates skipped because the customer is archived"],
    [0, 0, 1, "warning", "1 template skipped because the customer is archived"],
    [2, 0, 1, "warning", "2 invoices generated, 1 skipped because the customer is archived"],
    [0, 0, 0, "success", "No templates were due"],
    [1, 0, 0, "success", "1 invoice generated"],
    [5, 0, 0, "success", "5 invoices generated"],
  ])("%i created, %i failed, %i skipped: %s %s", (created, failed, skipped, kind, title) => {
    const notice = runAllDueNotice(due(created, failed, skipped));
    expect([notice.kind, notice.title]).toEqual([kind, title]);
  });

  it("says what happens next", () => {
    expect(runAllDueNotice(due(0, 1, 0)).description).toBe(
      "Ledgora will retry them automatically. Settings → App → Open log says why.",
    );
    expect(runAllDueNotice(due(0, 0, 2)).description).toBe("Restore the customer to start billing them again.");
    expect(runAllDueNotice(due(3, 0, 0)).description).toBeUndefined();
  });

  it("reads a missing list of created invoices as none", () => {
    expect(
      runAllDueNotice({
        created: null as unknown as number[],
        dueTemplates: 0,
        failed: 0,
        skippedArchived: 0,
        awaitingDecision: 0,
      }).title,
    ).toBe("No templates were due");
  });
});

describe("the notice after Run now", () => {
  it.each([
    [{ created: true, invoiceId: 9, invoiceNumber: "INV-0009" }, "success", "Invoice INV-0009 generated", undefined],
    [
      { created: false, invoiceId: 9, invoiceNumber: "INV-0009" },
      "info",
      "This period already has invoice INV-0009",
      "Delete that invoice first if you want to regenerate it.",
    ],
    [
      { created: false, invoiceId: 9, invoiceNumber: "" },
      "info",
      "This period already has invoice generated",
      expect.any(String),
    ],
  ])("%o", (result, kind, title, description) => {
    expect(runNowNotice(result)).toEqual({ kind, title, description });
  });
});
