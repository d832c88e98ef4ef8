// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { restoreFailureNotice } from "../components/RestoreFailureNotice";
import { dismissNotifications } from "../lib/notify";
import type { RestoreFailure } from "../lib/bridge";
import { BackendError, freshBackend, installBridge } from "../test/fakeBridge";
import { renderWithProviders } from "../test/render";
import { App } from "./App";

const sidebar = () => screen.findByRole("navigation", { name: "Main" });

describe("the page", () => {
  it("shows setup exactly while the backend asks for it", async () => {
    installBridge(freshBackend());
    renderWithProviders(<App />);
    expect(await screen.findByRole("heading", { name: "Welcome to Ledgora" })).toBeTruthy();
    expect(screen.queryByRole("navigation", { name: "Main" })).toBeNull();
  });

  it("shows the frame when setup is done or cannot be read", async () => {
    for (const onboarding of [
      () => false,
      () => {
        throw new BackendError("read setting: disk I/O error");
      },
    ]) {
      installBridge(freshBackend({ "settings.Service.OnboardingRequired": onboarding }));
      const { unmount } = renderWithProviders(<App />);
      expect(await sidebar()).toBeTruthy();
      expect(screen.queryByRole("heading", { name: "Welcome to Ledgora" })).toBeNull();
      unmount();
    }
  });

  it("switches to the frame after skipping, without asking the backend again", async () => {
    const bridge = installBridge(freshBackend());
    const user = userEvent.setup();
    renderWithProviders(<App />);
    await user.click(await screen.findByRole("button", { name: "Skip for now" }));
    expect(await sidebar()).toBeTruthy();
    expect(bridge.paths().filter((p) => p === "settings.Service.OnboardingRequired")).toHaveLength(1);
  });

  it.each([
    ["/", "Customers"],
    ["/foo", "Customers"],
    ["/invoices/42", "Invoices"],
    ["/invoices/new", "Invoices"],
    ["/credit-notes", "Credit notes"],
    ["/credit-notes/3", "Credit notes"],
    ["/recurring/7", "Recurring"],
    ["/settings?tab=email", "Settings"],
    ["/activity", "Activity"],
  ])("at %s the sidebar marks %s", async (route, active) => {
    installBridge(freshBackend({ "settings.Service.OnboardingRequired": () => false }));
    renderWithProviders(<App />, { route });
    const nav = await sidebar();
    await waitFor(() => expect(nav.querySelector('[aria-current="page"]')?.textContent).toBe(active));
    const links = [...nav.querySelectorAll("a")].map((a) => a.textContent);
    expect(links).toEqual(["Customers", "Invoices", "Credit notes", "Recurring", "Statements", "Activity", "Settings"]);
  });

  it("opens the settings tab named in the address", async () => {
    installBridge(freshBackend({ "settings.Service.OnboardingRequired": () => false }));
    renderWithProviders(<App />, { route: "/settings?tab=email" });
    const tab = await screen.findByRole("tab", { name: "Email" });
    expect(tab.getAttribute("aria-selected")).toBe("true");
  });

  it("stays blank until the opening is in, then draws the screen at once", async () => {
    const bridge = installBridge(freshBackend());
    let open = () => {};
    const opening = new Promise<void>((resolve) => (open = resolve));
    renderWithProviders(<App opening={opening} />);
    // The backend has been asked both questions and answered; still blank.
    await waitFor(() =>
      expect(bridge.paths()).toEqual(
        expect.arrayContaining(["settings.Service.OnboardingRequired", "main.App.GetAppInfo"]),
      ),
    );
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByRole("heading", { name: "Welcome to Ledgora" })).toBeNull();
    open();
    expect(await screen.findByRole("heading", { name: "Welcome to Ledgora" })).toBeTruthy();
  });

  it("tells once why the queued restore was not applied, and keeps the notice until it is closed", async () => {
    const reason =
      "apply zip restore: backup database failed validation (current database untouched): it was made by a newer " +
      "version of Ledgora (schema 99, this version opens up to 5) — update Ledgora first";
    // The backend answers the failure once, as it forgets it on reading.
    let failure: RestoreFailure | null = {
      source: "/home/sam/Backups/ledgora-20260101-090000.zip",
      reason,
      booksUnchanged: true,
    };
    const bridge = installBridge(
      freshBackend({
        "settings.Service.OnboardingRequired": () => false,
        "main.App.TakeRestoreFailure": () => {
          const once = failure;
          failure = null;
          return once;
        },
      }),
    );
    const first = renderWithProviders(<App />);
    const title = await screen.findByText("The restore from “ledgora-20260101-090000.zip” was not applied");
    const toast = title.closest("[data-sonner-toast]")!;
    expect(toast.textContent).toContain(
      "Apply zip restore: backup database failed validation (current database untouched): it was made by a newer " +
        "version of Ledgora (schema 99, this version opens up to 5) Update Ledgora first. Your books are unchanged.",
    );
    expect(toast.getAttribute("data-type")).toBe("error");
    // Past the usual five seconds it is still there.
    await new Promise((r) => setTimeout(r, 5500));
    expect(screen.getByText(/was not applied/)).toBeTruthy();
    first.unmount();
    dismissNotifications();

    // The page loaded again asks again and shows nothing.
    renderWithProviders(<App />);
    await sidebar();
    await waitFor(() => expect(bridge.paths().filter((p) => p === "main.App.TakeRestoreFailure")).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByText(/was not applied/)).toBeNull();
  }, 20000);

  it("words the notice from what the backend knows", () => {
    expect(
      restoreFailureNotice({ source: "", reason: "read pending restore marker: it is corrupt", booksUnchanged: true }),
    ).toEqual({
      title: "The queued restore was not applied",
      description: "Read pending restore marker: it is corrupt. Your books are unchanged.",
    });
    expect(
      restoreFailureNotice({
        source: "C:\\Backups\\old.sqlite",
        reason:
          "activate restored database: busy (rollback also failed: busy — your previous database is at /d/ledgora.db.pre-restore)",
        booksUnchanged: false,
      }),
    ).toEqual({
      title: "The restore from “old.sqlite” was not applied",
      description:
        "Activate restored database: busy (rollback also failed: busy. Your previous database is at /d/ledgora.db.pre-restore)",
    });
  });
});
