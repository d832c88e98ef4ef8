import { describe, expect, it } from "vitest";
import { routeId } from "./routing";

describe("editor route ids", () => {
  it.each([
    ["new", undefined],
    [undefined, undefined],
    ["42", 42],
    ["010", 10],
    ["7abc", 7],
  ])("%s reads as %s", (param, id) => {
    expect(routeId(param)).toBe(id);
  });

  it("leaves a non-number unreadable for the screen to refuse", () => {
    expect(routeId("abc")).toBeNaN();
  });
});
