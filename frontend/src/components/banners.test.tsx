// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Route, Routes, useLocation } from "react-router";
import type { AnswerOf, Gap, UpdateStatus } from "../lib/bridge";
import { installBridge, type Answers } from "../test/fakeBridge";
import { renderWithProviders } from "../test/render";
import { ReadinessBanner } from "./ReadinessBanner";
import { UpdateBanner } from "./UpdateBanner";

const gap = (label: string, tab = "company"): Gap => ({ field: label, label, detail: `about ${label}`, tab });

function Where() {
  const { pathname, search } = useLocation();
  return <output>{pathname + search}</output>;
}

function renderReadiness(readiness: AnswerOf<"settings.Service.InvoiceReadiness">) {
  installBridge({ "settings.Service.InvoiceReadiness": () => readiness });
  return renderWithProviders(
    <Routes>
      <Route
        path="*"
        element={
          <>
            <ReadinessBanner />
            <Where />
          </>
        }
      />
    </Routes>,
    { route: "/invoices" },
  );
}

describe("readiness banner", () => {
  it("blocks with every missing label and leads to the first gap's tab", async () => {
    const user = userEvent.setup();
    renderReadiness({
      canSend: false,
      blocking: [gap("your business name", "company"), gap("a thing", "regional")],
      advisory: null,
    });
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("You can't send invoices yet. Add your business name and a thing first.");
    expect(alert.textContent).toContain("about your business name");
    expect(screen.queryByRole("button", { name: "Dismiss" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Fix in Settings" }));
    expect(document.querySelector("output")!.textContent).toBe("/settings?tab=company");
  });

  it("advises until dismissed, and stays dismissed in later sessions", async () => {
    const user = userEvent.setup();
    const readiness = {
      canSend: true,
      blocking: null,
      advisory: [gap("how customers pay you"), gap("your business address")],
    };
    const first = renderReadiness(readiness);
    const status = await screen.findByText(
      "Your invoices are missing how customers pay you and your business address.",
    );
    expect(status).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByText(/Your invoices are missing/)).toBeNull();
    expect(window.localStorage.getItem("ledgora.readiness.advisory.dismissed")).toBe("1");
    first.unmount();

    const bridge = installBridge({ "settings.Service.InvoiceReadiness": () => readiness });
    renderWithProviders(<ReadinessBanner />);
    await waitFor(() => expect(bridge.paths()).toContain("settings.Service.InvoiceReadiness"));
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByText(/Your invoices are missing/)).toBeNull();
  });

  it("shows nothing when nothing is missing", async () => {
    const { container } = renderReadiness({ canSend: true, blocking: null, advisory: null });
    await new Promise((r) => setTimeout(r, 50));
    expect(container.querySelector('[role="alert"], [role="status"]')).toBeNull();
  });
});

function status(over: Partial<UpdateStatus>): UpdateStatus {
  return {
    current: "v1.2.2",
    latest: "v1.2.3",
    updateAvailable: true,
    updateRequired: false,
    downloadUrl: "https://ledgora.example/download",
    releaseNotes: "https://ledgora.example/notes",
    checkedAt: "2026-05-07T10:00:00Z",
    canInstall: false,
    installFailed: false,
    ...over,
  };
}

function renderUpdate(s: UpdateStatus, more: Answers = {}) {
  const bridge = installBridge({
    "updates.Service.Check": () => s,
    "updates.Service.LastResult": () => s,
    "main.App.OpenURL": () => undefined,
    ...more,
  });
  const view = renderWithProviders(<UpdateBanner />, { toaster: true });
  return { bridge, view };
}

describe("update banner", () => {
  it("offers the version and its links, and checks once", async () => {
    const user = userEvent.setup();
    const { bridge } = renderUpdate(status({}));
    expect(await screen.findByText("Ledgora v1.2.3 is available (you have v1.2.2).")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Download" }));
    await user.click(screen.getByRole("button", { name: "Release notes" }));
    const opened = bridge.calls.filter((c) => c.path === "main.App.OpenURL").map((c) => c.args[0]);
    expect(opened).toEqual(["https://ledgora.example/download", "https://ledgora.example/notes"]);
    expect(bridge.paths().filter((p) => p === "updates.Service.Check")).toHaveLength(1);
  });

  it("stays dismissed for that version only", async () => {
    const user = userEvent.setup();
    const first = renderUpdate(status({}));
    await user.click(await screen.findByRole("button", { name: "Dismiss" }));
    expect(screen.queryByText(/is available/)).toBeNull();
    expect(window.localStorage.getItem("ledgora.update.dismissed.v1.2.3")).toBe("1");
    first.view.unmount();

    const again = renderUpdate(status({}));
    await waitFor(() => expect(again.bridge.paths()).toContain("updates.Service.LastResult"));
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByText(/is available/)).toBeNull();
    again.view.unmount();

    renderUpdate(status({ latest: "1.2.4" }));
    expect(await screen.findByText("Ledgora v1.2.4 is available (you have v1.2.2).")).toBeTruthy();
  });

  it("keeps a required update on screen with no way to dismiss it", async () => {
    window.localStorage.setItem("ledgora.update.dismissed.v1.2.3", "1");
    renderUpdate(status({ updateRequired: true, current: "" }));
    expect(await screen.findByText("Ledgora v1.2.3 is a recommended update.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Dismiss" })).toBeNull();
  });

  it("installs in place, and falls back to the download when the install fails", async () => {
    const user = userEvent.setup();
    let release: () => void = () => undefined;
    renderUpdate(status({ canInstall: true }), {
      "updates.Service.Install": () =>
        new Promise((_, reject) => {
          release = () => reject(new Error("this update cannot be installed from here — click Download"));
        }),
    });
    expect(screen.queryByRole("button", { name: "Download" })).toBeNull();
    await user.click(await screen.findByRole("button", { name: "Install update" }));
    expect(await screen.findByText("Downloading Ledgora v1.2.3...")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Dismiss" })).toBeNull();
    release();
    expect(await screen.findByText("This update cannot be installed from here")).toBeTruthy();
    expect(await screen.findByRole("button", { name: "Download" })).toBeTruthy();
  });

  it("tells how to finish an install that did not take", async () => {
    renderUpdate(status({ installFailed: true }));
    expect(
      await screen.findByText(
        "The update to v1.2.3 did not finish. Click Download to install it from ledgora.example.",
      ),
    ).toBeTruthy();
  });

  it("shows nothing without an update or when the check fails", async () => {
    const { bridge } = renderUpdate(status({ updateAvailable: false }), {
      "updates.Service.Check": () => {
        throw new Error("offline");
      },
    });
    await waitFor(() => expect(bridge.paths()).toContain("updates.Service.LastResult"));
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.queryByText(/offline/i)).toBeNull();
  });
});
