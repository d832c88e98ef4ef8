// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ActivityEntry } from "../../lib/bridge";
import { BackendError, installBridge, type Answer } from "../../test/fakeBridge";
import { renderWithProviders } from "../../test/render";
import { ActivityScreen } from "./ActivityScreen";

function entry(id: number, patch: Partial<ActivityEntry> = {}): ActivityEntry {
  return {
    id,
    timestamp: "2026-05-07T09:30:00Z",
    entityType: "customer",
    action: "update",
    summary: `Change ${id}`,
    ...patch,
  };
}

function show(list: Answer<"activity.Service.List">) {
  const bridge = installBridge({ "activity.Service.List": list });
  const user = userEvent.setup();
  renderWithProviders(<ActivityScreen />, { route: "/activity" });
  const reads = () => bridge.calls.filter((c) => c.path === "activity.Service.List").map((c) => c.args);
  return { user, reads };
}

const entries = () => screen.queryAllByTestId("activity-entry");

// happy-dom lays nothing out: the list reports a window's height, and each
// drawn entry the height it would have, taller when open.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === "activity-list" ? 520 : 0;
  });
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === "activity-list" ? 800 : 0;
  });
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
    if (this.dataset.index === undefined) return 0;
    return this.querySelector("pre") ? 400 : 52;
  });
});
afterEach(() => vi.restoreAllMocks());

describe("activity log", () => {
  it("reads the newest 200 entries of the chosen kind", async () => {
    const { user, reads } = show((type) => (type === "invoice" ? [entry(2, { entityType: "invoice" })] : [entry(1)]));
    await screen.findByText("Change 1");
    for (const [label, type] of [
      ["Invoices", "invoice"],
      ["Recurring", "recurring_template"],
      ["Customers", "customer"],
      ["All", ""],
    ]) {
      await user.click(screen.getByRole("button", { name: label }));
      await waitFor(() => expect(reads().at(-1)).toEqual([type, 200]));
      expect(screen.getByRole("button", { name: label }).getAttribute("aria-pressed")).toBe("true");
    }
    expect(reads()[0]).toEqual(["", 200]);
  });

  it("says there is nothing yet, or why the read failed", async () => {
    show(() => null);
    expect(await screen.findByText("No activity yet.")).toBeTruthy();
  });

  it("shows a failed read inline", async () => {
    show(() => {
      throw new BackendError("query activity_log: disk I/O error");
    });
    expect((await screen.findByRole("alert")).textContent).toBe("Query activity_log: disk I/O error");
  });

  it("labels each entry and opens only those with snapshots", async () => {
    const { user } = show(() => [
      entry(3, {
        entityType: "recurring_template",
        summary: "Recurring template updated: Hosting",
        before: JSON.stringify({ name: "Hosting", dayOfMonth: 1, isPaused: false }),
        after: JSON.stringify({ name: "Hosting", dayOfMonth: 31, isPaused: true }),
      }),
      entry(2, { entityType: "settings", action: "update", summary: "SMTP password changed" }),
      entry(1, { action: "create", summary: "Customer created: Acme", after: JSON.stringify({ name: "Acme" }) }),
    ]);
    await screen.findByText("SMTP password changed");
    const [recurring, settings] = entries();
    expect(within(recurring).getByText("recurring")).toBeTruthy();
    expect(within(recurring).getByText("Updated")).toBeTruthy();
    expect(within(settings).getByText("settings")).toBeTruthy();
    expect(within(settings).queryByRole("button")).toBeNull();

    await user.click(within(recurring).getByRole("button"));
    expect(within(recurring).getByRole("button").getAttribute("aria-expanded")).toBe("true");
    expect(
      within(recurring)
        .getAllByTestId("changed-field")
        .map((li) => li.textContent),
    ).toEqual(["dayOfMonth: 1 → 31", "isPaused: false → true"]);
    const after = within(recurring).getByRole("region", { name: "After" });
    expect(within(after).getByText(/"dayOfMonth": 31/).textContent).toBe(
      '{\n  "name": "Hosting",\n  "dayOfMonth": 31,\n  "isPaused": true\n}',
    );

    const created = entries()[2];
    await user.click(within(created).getByRole("button"));
    expect(within(within(created).getByRole("region", { name: "Before" })).getByText("(none)")).toBeTruthy();
    expect(within(created).getByTestId("changed-field").textContent).toBe('name: (none) → "Acme"');
  });

  it("draws only the entries in view, open ones included", async () => {
    const many = Array.from({ length: 200 }, (_, i) =>
      entry(200 - i, { before: JSON.stringify({ n: i }), after: JSON.stringify({ n: i + 1 }) }),
    );
    const { user } = show(() => many);
    await screen.findByText("Change 200");
    expect(entries().length).toBeGreaterThan(5);
    expect(entries().length).toBeLessThan(40);

    await user.click(within(entries()[0]).getByRole("button"));
    await waitFor(() => expect(entries().length).toBeLessThan(20));
    expect(within(entries()[0]).getByTestId("changed-field").textContent).toBe("n: 0 → 1");
  });
});
