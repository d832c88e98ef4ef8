// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Link, Route, Routes } from "react-router";
import { ReadinessBanner } from "../../components/ReadinessBanner";
import { renderWithProviders } from "../../test/render";
import { installSettingsBackend } from "./settingsBackend.fixture";
import { SettingsScreen } from "./SettingsScreen";

// The screens here do not look at the picture; a drawer that never finishes keeps the console quiet.
vi.mock("./preview/pageDrawer", () => ({
  loadPageDrawer: () => Promise.resolve({ draw: () => new Promise(() => {}) }),
}));

const selected = () => screen.getAllByRole("tab").find((t) => t.getAttribute("aria-selected") === "true");

describe("settings tabs", () => {
  it.each([
    ["/settings?tab=backup", "Backup"],
    ["/settings?tab=app", "App"],
    ["/settings?tab=foo", "Business"],
    ["/settings", "Business"],
  ])("%s opens %s", async (route, label) => {
    installSettingsBackend();
    renderWithProviders(<SettingsScreen />, { route });
    expect(selected()?.textContent).toBe(label);
  });

  it("moves between tabs with the arrow keys, Home and End, one tab stop at a time", async () => {
    installSettingsBackend();
    const user = userEvent.setup();
    renderWithProviders(<SettingsScreen />, { route: "/settings" });
    await user.click(screen.getByRole("tab", { name: "Business" }));

    for (const [key, expected] of [
      ["{ArrowRight}", "Regional"],
      ["{End}", "App"],
      ["{ArrowRight}", "Business"],
      ["{ArrowLeft}", "App"],
      ["{Home}", "Business"],
    ]) {
      await user.keyboard(key);
      expect(document.activeElement?.textContent).toBe(expected);
      expect(selected()?.textContent).toBe(expected);
    }
    expect(screen.getAllByRole("tab").map((t) => t.tabIndex)).toEqual([0, -1, -1, -1, -1, -1, -1]);

    // The open tab and its panel name each other.
    const tab = selected()!;
    const panel = document.getElementById(tab.getAttribute("aria-controls")!)!;
    expect(panel.getAttribute("role")).toBe("tabpanel");
    expect(panel.getAttribute("aria-labelledby")).toBe(tab.id);
    expect(panel.hidden).toBe(false);
  });

  it("follows the address when it later names another tab", async () => {
    installSettingsBackend();
    const user = userEvent.setup();
    renderWithProviders(
      <>
        <Link to="/settings?tab=backup">to backup</Link>
        <SettingsScreen />
      </>,
      { route: "/settings?tab=email" },
    );
    await user.click(screen.getByRole("tab", { name: "Regional" }));
    await user.click(screen.getByRole("link", { name: "to backup" }));
    expect(selected()?.textContent).toBe("Backup");
  });
});

describe("readiness from the invoice screens", () => {
  it("lands on the gap's tab and clears the banner once the business name is saved", async () => {
    installSettingsBackend();
    const user = userEvent.setup();
    renderWithProviders(
      <Routes>
        <Route path="/invoices" element={<ReadinessBanner />} />
        <Route
          path="/settings"
          element={
            <>
              <ReadinessBanner />
              <SettingsScreen />
            </>
          }
        />
      </Routes>,
      { route: "/invoices" },
    );
    await user.click(await screen.findByRole("button", { name: "Fix in Settings" }));
    expect(selected()?.textContent).toBe("Business");
    expect(screen.getByRole("alert").textContent).toContain("Add your business name first.");

    await user.type(await screen.findByLabelText("Business name"), "Acme Studio");
    await user.click(screen.getByRole("button", { name: "Save" }));
    // The advisory line (payment details, address) replaces the blocking one.
    await waitFor(() => expect(screen.queryByText(/You can't send invoices yet/)).toBeNull());
    expect(await screen.findByText(/Your invoices are missing how customers pay you/)).toBeTruthy();
  });
});
