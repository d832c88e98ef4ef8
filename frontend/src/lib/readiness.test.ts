import { describe, expect, it } from "vitest";
import type { Gap } from "./bridge";
import { sendReadiness } from "./readiness";

const gap = (label: string): Gap => ({ field: label, label, detail: "", tab: "company" });

describe("send readiness", () => {
  it("allows sending until a result arrives and when nothing blocks", () => {
    expect(sendReadiness(undefined)).toEqual({ allowed: true });
    expect(sendReadiness({ canSend: true, blocking: [], advisory: [gap("your business address")] })).toEqual({
      allowed: true,
    });
  });

  it("names what blocks sending", () => {
    expect(sendReadiness({ canSend: false, blocking: [gap("your business name")], advisory: [] })).toEqual({
      allowed: false,
      reason: "You can’t send invoices yet. Add your business name in Settings.",
    });
    expect(sendReadiness({ canSend: false, blocking: [gap("a"), gap("b"), gap("c")], advisory: [] }).reason).toBe(
      "You can’t send invoices yet. Add a, b and c in Settings.",
    );
  });

  it("falls back to a general reason without labels", () => {
    expect(sendReadiness({ canSend: false, blocking: [], advisory: [] })).toEqual({
      allowed: false,
      reason: "You can’t send invoices yet. Finish your business details in Settings.",
    });
  });
});
