// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { installBridge } from "../test/fakeBridge";
import { creditNotes, csvExports } from "./bridge";
import type { CreditNote, CreditNoteFilter } from "./bridge.contract";

const filter: CreditNoteFilter = { status: "issued", customerId: 0, invoiceId: 4, search: "cn-" };

describe("credit note wrappers", () => {
  it("send the filter, offset and limit in the backend's order and read the rows under their key", async () => {
    const note = { id: 7, number: "CN-0007" } as CreditNote;
    const bridge = installBridge({
      "creditnotes.Service.ListPage": () => ({ total: 31, creditNotes: [note] }),
    });
    expect(await creditNotes.ListPage(filter, 30, 10)).toEqual({ total: 31, rows: [note] });
    expect(bridge.calls).toEqual([{ path: "creditnotes.Service.ListPage", args: [filter, 30, 10] }]);
  });

  it.each([
    ["Get", () => creditNotes.Get(3), "creditnotes.Service.Get", [3]],
    ["Issue", () => creditNotes.Issue(3), "creditnotes.Service.Issue", [3]],
    ["Delete", () => creditNotes.Delete(3), "creditnotes.Service.Delete", [3]],
    ["CreditNotesCSV", () => csvExports.CreditNotesCSV(), "exports.Service.CreditNotesCSV", []],
  ] as const)("%s calls its own operation", async (_name, run, path, args) => {
    const bridge = installBridge({ [path]: () => null });
    await run();
    expect(bridge.calls).toEqual([{ path, args }]);
  });
});
