import { describe, expect, it } from "vitest";
import { cadenceText, dayOfMonthChoices } from "./schedule";

describe("cadence text", () => {
  it.each([
    ["weekly", null, 3, "Weekly · Wed"],
    ["weekly", null, 0, "Weekly · Sun"],
    ["weekly", null, null, "Weekly · Mon"],
    ["weekly", null, 9, "Weekly · ?"],
    ["monthly", 31, null, "Monthly · last day"],
    ["monthly", 15, null, "Monthly · day 15"],
    ["quarterly", null, null, "Quarterly · day 1"],
    ["yearly", 29, null, "Yearly · day 29"],
    ["fortnightly", 1, 1, "fortnightly"],
  ])("%s with day of month %s and weekday %s reads %s", (cadence, dom, dow, text) => {
    expect(cadenceText(cadence, dom, dow)).toBe(text);
  });
});

describe("day-of-month choices", () => {
  it("offers the 1st to the 28th in English ordinals, then the last day", () => {
    const choices = dayOfMonthChoices();
    expect(choices).toHaveLength(29);
    expect(choices.slice(0, 4).map((c) => c.label)).toEqual(["1st", "2nd", "3rd", "4th"]);
    expect(choices.slice(10, 13).map((c) => c.label)).toEqual(["11th", "12th", "13th"]);
    expect(choices.slice(20, 24).map((c) => c.label)).toEqual(["21st", "22nd", "23rd", "24th"]);
    expect(choices.at(-1)).toEqual({ value: 31, label: "Last day of month" });
  });

  it("keeps a stored 29th or 30th choosable instead of moving it", () => {
    expect(
      dayOfMonthChoices(30)
        .map((c) => c.value)
        .slice(-2),
    ).toEqual([30, 31]);
    expect(dayOfMonthChoices(12)).toHaveLength(29);
  });
});
