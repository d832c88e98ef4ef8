// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Route, Routes, useParams } from "react-router";
import type { RecurringTemplate } from "../../lib/bridge";
import { BackendError, installBridge, type Answers } from "../../test/fakeBridge";
import { renderWithProviders } from "../../test/render";
import { RecurringScreen } from "./RecurringScreen";

function template(id: number, patch: Partial<RecurringTemplate> = {}): RecurringTemplate {
  return {
    id,
    name: `Retainer ${id}`,
    customerId: 1,
    customerName: "Acme Ltd",
    customerArchived: false,
    cadence: "monthly",
    dayOfMonth: 31,
    dayOfWeek: null,
    startDate: "2026-01-01",
    endDate: null,
    nextRunDate: "2026-05-31",
    lastRunDate: null,
    currencyCode: "USD",
    paymentTermsDays: 14,
    autoSend: false,
    notes: null,
    footerOverride: null,
    isPaused: false,
    catchUp: null,
    ...patch,
  };
}

function Editor() {
  return <p>editor for {useParams().id}</p>;
}

function show(templates: RecurringTemplate[], overrides: Answers = {}) {
  const bridge = installBridge({
    "recurring.Service.List": () => templates,
    "settings.Service.GetRegional": () => ({
      dateFormat: "DD/MM/YYYY",
      defaultCurrency: "USD",
      numberFormat: "1,234.56",
    }),
    "invoices.Service.MarkOverdue": () => 0,
    ...overrides,
  });
  const user = userEvent.setup();
  renderWithProviders(
    <Routes>
      <Route path="/recurring" element={<RecurringScreen />} />
      <Route path="/recurring/:id" element={<Editor />} />
    </Routes>,
    { route: "/recurring", toaster: true },
  );
  const listReads = () => bridge.paths().filter((p) => p === "recurring.Service.List").length;
  return { bridge, user, listReads };
}

const rows = () => screen.getAllByTestId("template-row");
const toast = (text: string) =>
  screen.findByText(text).then((el) => el.closest("[data-type]")!.getAttribute("data-type"));

describe("recurring template list", () => {
  it("shows each template's schedule, state and customer in the backend's order", async () => {
    show([
      template(1, { lastRunDate: "2026-04-30" }),
      template(2, {
        cadence: "weekly",
        dayOfWeek: 5,
        dayOfMonth: null,
        customerArchived: true,
        customerName: "Old Co",
      }),
      template(3, { isPaused: true, cadence: "quarterly", dayOfMonth: 10 }),
    ]);
    await screen.findAllByText("31/05/2026");
    const cells = rows().map((r) =>
      within(r)
        .getAllByRole("cell")
        .slice(0, 6)
        .map((c) => c.textContent),
    );
    expect(cells).toEqual([
      ["Retainer 1", "Acme Ltd", "Monthly · last day", "31/05/2026", "30/04/2026", "Active"],
      ["Retainer 2", "Old CoCustomer archived", "Weekly · Fri", "31/05/2026", "—", "Active"],
      ["Retainer 3", "Acme Ltd", "Quarterly · day 10", "31/05/2026", "—", "Paused"],
    ]);
    const runNow = within(rows()[1]).getByRole("button", { name: "Run now" }) as HTMLButtonElement;
    expect(runNow.disabled).toBe(true);
    expect(within(rows()[2]).getByRole("button", { name: "Resume" })).toBeTruthy();
  });

  it("opens a template on a row click but not on its buttons", async () => {
    const { user } = show([template(4)], { "recurring.Service.SetPaused": () => template(4, { isPaused: true }) });
    await user.click(await screen.findByRole("button", { name: "Pause" }));
    expect(await screen.findByText('"Retainer 4" paused')).toBeTruthy();
    expect(screen.queryByText(/editor for/)).toBeNull();
    await user.click(screen.getByText("Retainer 4"));
    expect(await screen.findByText("editor for 4")).toBeTruthy();
  });

  it("invites a first template when there are none", async () => {
    show([]);
    expect(await screen.findByText("No templates yet.")).toBeTruthy();
    expect(screen.getByText("A template generates invoices automatically on the schedule you set.")).toBeTruthy();
  });

  it.each([
    [
      "creates an invoice",
      template(5),
      { created: true, invoiceId: 40, invoiceNumber: "INV-0040" },
      "Generate an invoice for Retainer 5 now?",
      "Invoice INV-0040 generated",
      "success",
    ],
    [
      "finds the period billed",
      template(5, { isPaused: true }),
      { created: false, invoiceId: 39, invoiceNumber: "INV-0039" },
      "Generate from a paused template?",
      "This period already has invoice INV-0039",
      "info",
    ],
  ])("Run now %s after confirming, then refreshes the list", async (_, t, result, question, message, kind) => {
    const { bridge, user, listReads } = show([t], { "recurring.Service.RunNow": () => result });
    await user.click(await screen.findByRole("button", { name: "Run now" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText(question)).toBeTruthy();
    await user.click(within(dialog).getByRole("button", { name: "Generate invoice" }));
    expect(await toast(message)).toBe(kind);
    expect(bridge.calls.find((c) => c.path === "recurring.Service.RunNow")!.args).toEqual([5]);
    await waitFor(() => expect(listReads()).toBe(2));
  });

  it("tells a paused template's run-now question whom it bills", async () => {
    const { user } = show([template(6, { isPaused: true, name: "Hosting" })]);
    await user.click(await screen.findByRole("button", { name: "Run now" }));
    expect(
      await screen.findByText(
        "“Hosting” is paused, so Ledgora is not billing Acme Ltd on schedule. This creates one invoice dated today and leaves the template paused.",
      ),
    ).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Cancel" }));
  });

  it("shows a failed Run now as the backend's error and refreshes nothing", async () => {
    const { user, listReads } = show([template(7)], {
      "recurring.Service.RunNow": () => {
        throw new BackendError('customer "Acme Ltd" is archived — restore them before generating invoices');
      },
    });
    await user.click(await screen.findByRole("button", { name: "Run now" }));
    await user.click(await screen.findByRole("button", { name: "Generate invoice" }));
    expect(await toast('Customer "Acme Ltd" is archived')).toBe("error");
    expect(screen.getByText("Restore them before generating invoices")).toBeTruthy();
    expect(listReads()).toBe(1);
  });

  it("runs all due, nudges the overdue sweep only when invoices were made, and sums it up", async () => {
    let result = { created: [11, 12], dueTemplates: 3, failed: 1, skippedArchived: 0, awaitingDecision: 0 };
    const { bridge, user } = show([template(8)], { "recurring.Service.GenerateDue": () => result });
    await user.click(await screen.findByRole("button", { name: "Run all due" }));
    expect(await toast("2 invoices generated, 1 template failed")).toBe("error");
    expect(bridge.paths()).toContain("invoices.Service.MarkOverdue");

    result = { created: [], dueTemplates: 0, failed: 0, skippedArchived: 0, awaitingDecision: 0 };
    const nudges = bridge.paths().filter((p) => p === "invoices.Service.MarkOverdue").length;
    await user.click(screen.getByRole("button", { name: "Run all due" }));
    expect(await toast("No templates were due")).toBe("success");
    expect(bridge.paths().filter((p) => p === "invoices.Service.MarkOverdue").length).toBe(nudges);
  });

  it("still reports the run when the overdue nudge fails", async () => {
    const { user } = show([template(8)], {
      "recurring.Service.GenerateDue": () => ({
        created: [11],
        dueTemplates: 1,
        failed: 0,
        skippedArchived: 0,
        awaitingDecision: 0,
      }),
      "invoices.Service.MarkOverdue": () => {
        throw new BackendError("database is locked");
      },
    });
    await user.click(await screen.findByRole("button", { name: "Run all due" }));
    expect(await toast("1 invoice generated")).toBe("success");
  });

  it("asks what to bill for missed runs more than a year back and sends the choice", async () => {
    let templates = [template(10, { name: "Cleaning", nextRunDate: "2000-01-03", catchUp: "waiting" }), template(11)];
    const { bridge, user, listReads } = show([], {
      "recurring.Service.List": () => templates,
      "recurring.Service.ResolveCatchUp": () => {
        templates = [template(10, { name: "Cleaning", nextRunDate: "2026-05-25" }), template(11)];
        return { created: [70], template: templates[0] };
      },
    });
    const question = await screen.findByRole("group", { name: "Cleaning" });
    expect(within(question).getByText("“Cleaning” has missed every run since 03/01/2000")).toBeTruthy();
    expect(
      within(question)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["Generate all", "Only the latest", "Skip to today"]);
    expect(screen.queryByRole("group", { name: "Retainer 11" })).toBeNull();
    expect(within(rows()[0]).getAllByRole("cell")[5].textContent).toBe("Waiting for you");

    await user.click(within(question).getByRole("button", { name: "Only the latest" }));
    expect(await toast("1 invoice generated")).toBe("success");
    expect(bridge.calls.find((c) => c.path === "recurring.Service.ResolveCatchUp")!.args).toEqual([10, "latest"]);
    await waitFor(() => expect(listReads()).toBe(2));
    await waitFor(() => expect(screen.queryByRole("group", { name: "Cleaning" })).toBeNull());
  });

  it("says when Run all due left templates waiting for a decision", async () => {
    const { user } = show([template(8)], {
      "recurring.Service.GenerateDue": () => ({
        created: [],
        dueTemplates: 0,
        failed: 0,
        skippedArchived: 0,
        awaitingDecision: 2,
      }),
    });
    await user.click(await screen.findByRole("button", { name: "Run all due" }));
    expect(await toast("2 templates waiting for your decision")).toBe("warning");
  });

  it("deletes a template only after a confirmation", async () => {
    let templates = [template(9, { name: "Old plan" })];
    const { bridge, user } = show([], {
      "recurring.Service.List": () => templates,
      "recurring.Service.Delete": () => {
        templates = [];
      },
    });
    await user.click(await screen.findByRole("button", { name: "Delete" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText("Delete the template Old plan?")).toBeTruthy();
    expect(
      within(dialog).getByText(
        "Invoices it has already generated are kept. No further invoices will be created from it.",
      ),
    ).toBeTruthy();
    await user.click(within(dialog).getByRole("button", { name: "Delete template" }));
    expect(await screen.findByText("Template deleted")).toBeTruthy();
    expect(await screen.findByText("No templates yet.")).toBeTruthy();
    expect(bridge.calls.find((c) => c.path === "recurring.Service.Delete")!.args).toEqual([9]);
  });
});
