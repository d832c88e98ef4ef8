import { describe, expect, it } from "vitest";
import { actionLabel, changedFields, entityLabel, snapshotText } from "./activityText";

describe("changed fields", () => {
  it("lists the top-level keys whose values differ, old → new, nested values on one line", () => {
    const before = JSON.stringify({ id: 4, name: "Acme", terms: 30, tags: ["a"], address: { city: "Oslo" } });
    const after = JSON.stringify({
      id: 4,
      name: "Acme Group",
      terms: 30,
      tags: ["a", "b"],
      address: { city: "Bergen" },
    });
    expect(changedFields(before, after)).toEqual([
      { field: "name", before: '"Acme"', after: '"Acme Group"' },
      { field: "tags", before: '["a"]', after: '["a","b"]' },
      { field: "address", before: '{"city":"Oslo"}', after: '{"city":"Bergen"}' },
    ]);
  });

  it.each([
    [
      "a creation lists what it set",
      undefined,
      '{"name":"A","notes":null}',
      [
        { field: "name", before: "(none)", after: '"A"' },
        { field: "notes", before: "(none)", after: "null" },
      ],
    ],
    ["a deletion lists what went", '{"name":"A"}', undefined, [{ field: "name", before: '"A"', after: "(none)" }]],
    ["a key that disappears counts", '{"a":1,"b":2}', '{"a":1}', [{ field: "b", before: "2", after: "(none)" }]],
    ["an unchanged snapshot lists nothing", '{"a":1}', '{"a":1}', []],
    ["text that is not JSON has no fields", "not json", '{"a":1}', null],
    ["a list is not an object with fields", "[1]", "[2]", null],
  ])("%s", (_, before, after, expected) => {
    expect(changedFields(before, after)).toEqual(expected);
  });

  it("cuts a long value short", () => {
    const after = JSON.stringify({ notes: "x".repeat(500) });
    const [change] = changedFields(undefined, after)!;
    expect(change.after.length).toBe(80);
    expect(change.after.endsWith("…")).toBe(true);
  });
});

describe("entry labels and snapshots", () => {
  it.each([
    ["customer", "customer"],
    ["invoice", "invoice"],
    ["recurring_template", "recurring"],
    ["settings", "settings"],
  ])("entity %s reads %s", (type, label) => expect(entityLabel(type)).toBe(label));

  it.each([
    ["create", "Created"],
    ["update", "Updated"],
    ["delete", "Deleted"],
    ["archive", "Archived"],
    ["restore", "Restored"],
    ["merge", "merge"],
  ])("action %s reads %s", (action, label) => expect(actionLabel(action)).toBe(label));

  it("indents JSON by two spaces, shows other text as stored and a missing snapshot as (none)", () => {
    expect(snapshotText('{"a":{"b":1}}')).toBe('{\n  "a": {\n    "b": 1\n  }\n}');
    expect(snapshotText("plain words")).toBe("plain words");
    expect(snapshotText(undefined)).toBe("(none)");
  });
});
