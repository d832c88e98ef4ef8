import { describe, expect, it } from "vitest";
import { errorMessage, errorParts, errorText } from "./errors";

describe("error split", () => {
  it.each([
    ["a plain message becomes a capitalised title only", "customer not found", { title: "Customer not found" }],
    [
      "the remedy after the dash becomes the description",
      "this customer has invoices or recurring templates — archive the customer instead, or delete those first",
      {
        title: "This customer has invoices or recurring templates",
        description: "Archive the customer instead, or delete those first",
      },
    ],
    [
      "further separators in the description read as commas",
      "SMTP not configured — open Settings — Email — then retry",
      { title: "SMTP not configured", description: "Open Settings, Email, then retry" },
    ],
    ["a lone leading separator is dropped", "— abc", { title: "Abc" }],
    ["a trailing separator is dropped", "failed to save —  ", { title: "Failed to save" }],
    ["only separators falls back", " — ", { title: "Operation failed" }],
    ["an empty text falls back", "", { title: "Operation failed" }],
    [
      "a wrapped storage error stays one title",
      "begin tx: database is locked",
      { title: "Begin tx: database is locked" },
    ],
    ["a dash without spaces is not a separator", "a—b", { title: "A—b" }],
  ])("%s", (_name, input, expected) => {
    expect(errorParts(input)).toEqual(expected);
  });

  it("reads the message from whatever was thrown", () => {
    expect(errorMessage(undefined)).toBe("Operation failed");
    expect(errorMessage(null)).toBe("Operation failed");
    expect(errorMessage(new Error(""))).toBe("Operation failed");
    expect(errorMessage(new Error("boom"))).toBe("boom");
    expect(errorMessage({ message: "from object" })).toBe("from object");
    expect(errorMessage({ message: "" })).toBe("[object Object]");
    expect(errorMessage(42)).toBe("42");
  });

  it("capitalises a first letter outside ASCII", () => {
    expect(errorParts("échec — réessayez")).toEqual({ title: "Échec", description: "Réessayez" });
  });

  it("writes inline text as two sentences only when there is a description", () => {
    expect(
      errorText(
        "this customer has invoices or recurring templates — archive the customer instead, or delete those first",
      ),
    ).toBe("This customer has invoices or recurring templates. Archive the customer instead, or delete those first.");
    expect(errorText("payment not found")).toBe("Payment not found");
    expect(errorText("Is it saved? — not yet (try again)")).toBe("Is it saved? Not yet (try again)");
  });
});
