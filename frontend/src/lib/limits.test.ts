import { describe, expect, it } from "vitest";
import { clip, decimalSize, tooLong, tooPrecise } from "./limits";

const MANY = "has too many digits — at most 40 significant digits and 12 decimal places";

describe("text limits", () => {
  it.each([
    ["one letter", "a", 200, "Name", undefined],
    ["200 letters", "a".repeat(200), 200, "Name", undefined],
    ["201 letters", "a".repeat(201), 200, "Name", "Name is longer than 200 characters"],
    // Outside the basic plane a letter takes two UTF-16 units but counts once, as in the backend.
    ["200 emoji", "😀".repeat(200), 200, "Name", undefined],
    ["201 emoji", "😀".repeat(201), 200, "Name", "Name is longer than 200 characters"],
    ["2001 accented letters", "é".repeat(2001), 2000, "Description", "Description is longer than 2000 characters"],
    ["10000 letters", "x".repeat(10000), 10000, "Notes", undefined],
    ["10001 letters", "x".repeat(10001), 10000, "Notes", "Notes is longer than 10000 characters"],
  ])("%s against a limit of %i", (_, text, limit, field, message) => {
    expect(tooLong(field, text, limit)).toBe(message);
  });

  it("clips by code point without splitting a letter", () => {
    expect(clip("ab😀cd", 3)).toBe("ab😀");
    expect(clip("abc", 3)).toBe("abc");
  });
});

describe("decimal limits", () => {
  it.each([
    ["0", 0, 0],
    ["12.50", 3, 1],
    ["0.050", 1, 2],
    ["1e3", 4, 0],
    ["100", 3, 0],
    ["-2.5e-3", 2, 4],
    ["000123.4500", 5, 2],
    [".5", 1, 1],
    ["1.", 1, 0],
  ])("%s has %i significant digits and %i places", (text, digits, places) => {
    expect(decimalSize(text)).toEqual({ digits, places });
  });

  it.each([
    ["40 digits", "1".repeat(40), undefined],
    ["41 digits", "1".repeat(41), `Quantity ${MANY}`],
    ["12 places", "0." + "0".repeat(11) + "1", undefined],
    ["13 places", "0." + "0".repeat(12) + "1", `Quantity ${MANY}`],
    ["trailing zeros past 12 places", "1.5" + "0".repeat(30), undefined],
    ["1e39", "1e39", undefined],
    ["1e40", "1e40", `Quantity ${MANY}`],
    ["1e-99999", "1e-99999", `Quantity ${MANY}`],
    ["a comma, left to the field's own check", "1,5", undefined],
    ["empty", "", undefined],
  ])("%s", (_, text, message) => {
    expect(tooPrecise("Quantity", text)).toBe(message);
  });
});
