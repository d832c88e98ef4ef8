// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { LoginItemStatus } from "../../lib/bridge";
import { dismissNotifications } from "../../lib/notify";
import { BackendError, type Answer } from "../../test/fakeBridge";
import { renderWithProviders } from "../../test/render";
import { installSettingsBackend, storedSettings, type Stored } from "./settingsBackend.fixture";
import { SettingsScreen } from "./SettingsScreen";

vi.mock("./preview/pageDrawer", () => ({ loadPageDrawer: () => Promise.resolve({ draw: () => new Promise(() => {}) }) }));

// Notifications live in one store for the whole page: none may leak into the next test.
afterEach(dismissNotifications);

async function open(patch: Partial<Stored> = {}, overrides: Record<string, Answer> = {}) {
  let login: LoginItemStatus = { enabled: false, managedBy: "" };
  const backend = installSettingsBackend(patch, {
    "main.App.LoginItemStatus": () => login,
    "main.App.SetLoginItem": (on) => void (login = { enabled: on as boolean, managedBy: "" }),
    "main.App.OpenStartupSettings": () => undefined,
    ...overrides,
  });
  const user = userEvent.setup();
  renderWithProviders(<SettingsScreen />, { route: "/settings?tab=app", toaster: true });
  await screen.findByText("Run on login");
  return { ...backend, user };
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const selectedTab = () => screen.getAllByRole("tab").find((t) => t.getAttribute("aria-selected") === "true")?.textContent;

describe("setup checklist", () => {
  it("counts what is missing and leads to the tab that sets it up", async () => {
    const { user } = await open({ company: { ...storedSettings().company, name: "Acme", paymentLinkUrl: "https://pay.acme.test" } });
    expect(await screen.findByText("What Ledgora still needs from you.")).toBeTruthy();
    expect(screen.getByText("2/5")).toBeTruthy();
    expect(screen.getAllByRole("img", { name: "Done" })).toHaveLength(2);
    expect(screen.getAllByRole("img", { name: "Not set up" })).toHaveLength(3);
    expect(screen.getByText("Optional. Without it you can still save and print PDFs.")).toBeTruthy();
    await user.click(button("Set up Emailing invoices"));
    expect(selectedTab()).toBe("Email");
  });

  it("says everything is configured once all five are done", async () => {
    const s = storedSettings();
    await open({
      company: { ...s.company, name: "Acme", paymentDetails: "Bank: Acme Bank", address: "1 Main St" },
      email: { ...s.email, host: "smtp.acme.test", fromEmail: "billing@acme.test" },
      backup: { ...s.backup, folder: "/home/me/Backups", schedule: "weekly" },
    });
    expect(await screen.findByText("Everything's configured.")).toBeTruthy();
    expect(screen.getByText("5/5")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /^Set up/ })).toBeNull();
  });
});

describe("run on login", () => {
  it("switches it on and off, saying so each time", async () => {
    const { user, argsOf } = await open();
    expect(screen.getByText("Disabled")).toBeTruthy();
    expect(screen.getByText("Ledgora adds itself to your desktop session's autostart entries.")).toBeTruthy();
    await user.click(button("Enable"));
    expect(await screen.findByText("Ledgora will start at login")).toBeTruthy();
    await user.click(await screen.findByRole("button", { name: "Disable" }));
    expect(await screen.findByText("Ledgora will not start at login")).toBeTruthy();
    expect(argsOf("main.App.SetLoginItem")).toEqual([[true], [false]]);
    expect(await screen.findByRole("button", { name: "Enable" })).toBeTruthy();
  });

  it.each([
    [
      { enabled: true, managedBy: "policy" },
      "Your organisation's settings decide whether apps start at login on this computer.",
    ],
    [
      { enabled: false, managedBy: "desktopSettings" },
      "Ledgora is switched off in your desktop's startup settings, and only you can turn it back on there.",
    ],
  ])("leaves %o to whoever manages it", async (status, note) => {
    const { user, count } = await open(
      {},
      {
        "main.App.LoginItemStatus": () => status,
        "main.App.OpenStartupSettings": () => Promise.reject(new BackendError("open startup settings: no handler")),
      },
    );
    expect(await screen.findByText(note)).toBeTruthy();
    if (status.managedBy === "policy") {
      expect(button("Disable").disabled).toBe(true);
    } else {
      await user.click(button("Open startup settings"));
      expect(await screen.findByText("Open startup settings: no handler")).toBeTruthy();
    }
    expect(count("main.App.SetLoginItem")).toBe(0);
  });

  it("names the desktop's Background portal in a sandboxed copy", async () => {
    await open(
      {},
      { "main.App.GetAppInfo": () => ({ version: "v1.3.8", dataDir: "/d", logFile: "/d/logs/ledgora.log", store: true }) },
    );
    expect(await screen.findByText(/your desktop's Background portal starts Ledgora/)).toBeTruthy();
  });
});

describe("exports", () => {
  it.each([
    ["Export customers", "exports.Service.CustomersCSV", "ledgora-customers.csv", "Customers exported"],
    ["Export invoices", "exports.Service.InvoicesCSV", "ledgora-invoices.csv", "Invoices exported"],
    ["Export payments", "exports.Service.PaymentsCSV", "ledgora-payments.csv", "Payments exported"],
  ])("%s saves the export's bytes under its name", async (label, operation, name, toast) => {
    const bytes = btoa(`${name}\r\n`);
    let chosen = "";
    const { user, argsOf } = await open({}, { [operation]: () => bytes, "main.App.SaveCSV": () => chosen });

    // A cancelled save dialog says nothing.
    await user.click(button(label));
    await waitFor(() => expect(argsOf("main.App.SaveCSV")).toEqual([[name, bytes]]));
    await waitFor(() => expect(button(label).disabled).toBe(false));
    expect(screen.queryByText(toast)).toBeNull();

    chosen = `/home/me/${name}`;
    await user.click(button(label));
    expect(await screen.findByText(toast)).toBeTruthy();
    expect(screen.getByText(chosen)).toBeTruthy();
  });
});

describe("about", () => {
  it("shows where Ledgora lives and reads the log only when asked", async () => {
    let tail: () => unknown = () => "INFO started\nWARN something\n";
    const { user, count } = await open({}, { "main.App.ReadLogTail": () => tail() });
    expect(await screen.findByText("/tmp/ledgora")).toBeTruthy();
    expect(count("main.App.ReadLogTail")).toBe(0);

    await user.click(button("View log"));
    expect((await screen.findByLabelText("Log file")).textContent).toBe("INFO started\nWARN something\n");

    tail = () => Promise.reject(new BackendError("no log file configured"));
    await user.click(button("Refresh"));
    await waitFor(() =>
      expect(screen.getByLabelText("Log file").textContent).toBe("Failed to read log: No log file configured"),
    );
    expect(count("main.App.ReadLogTail")).toBe(2);

    await user.click(button("Hide log"));
    expect(screen.queryByLabelText("Log file")).toBeNull();
  });
});
