import { describe, expect, it } from "vitest";
import {
  addDays,
  firstOfMonth,
  firstOfMonthElevenBack,
  firstOfQuarter,
  firstOfYear,
  previousMonth,
  today,
  todayPlus,
} from "./dates";

describe("local dates", () => {
  const now = new Date(2026, 1, 14, 23, 30); // 14 February 2026, late evening local time

  it("works out today and the presets in local time", () => {
    expect(today(now)).toBe("2026-02-14");
    expect(todayPlus(15, now)).toBe("2026-03-01");
    expect(firstOfMonth(now)).toBe("2026-02-01");
    expect(firstOfQuarter(now)).toBe("2026-01-01");
    expect(firstOfQuarter(new Date(2026, 11, 31))).toBe("2026-10-01");
    expect(firstOfYear(now)).toBe("2026-01-01");
    expect(previousMonth(now)).toEqual({ from: "2026-01-01", to: "2026-01-31" });
    expect(previousMonth(new Date(2024, 2, 3))).toEqual({ from: "2024-02-01", to: "2024-02-29" });
    expect(firstOfMonthElevenBack(now)).toBe("2025-03-01");
  });

  it("adds days across month and year ends and leaves other text alone", () => {
    expect(addDays("2025-12-25", 14)).toBe("2026-01-08");
    expect(addDays("2024-02-28", 1)).toBe("2024-02-29");
    expect(addDays("2026-03-01", -1)).toBe("2026-02-28");
    expect(addDays("next week", 3)).toBe("next week");
  });
});
