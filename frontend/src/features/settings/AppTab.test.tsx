// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { LoginItemStatus, UpdateSettings } from "../../lib/bridge";
import { UpdateBanner } from "../../components/UpdateBanner";
import { dismissNotifications } from "../../lib/notify";
import { BackendError, updateStatus, type Answers } from "../../test/fakeBridge";
import { renderWithProviders } from "../../test/render";
import { installSettingsBackend, storedSettings, type Stored } from "./settingsBackend.fixture";
import { SettingsScreen } from "./SettingsScreen";

vi.mock("./preview/pageDrawer", () => ({
  loadPageDrawer: () => Promise.resolve({ draw: () => new Promise(() => {}) }),
}));

// Notifications live in one store for the whole page: none may leak into the next test.
afterEach(dismissNotifications);

async function open(patch: Partial<Stored> = {}, overrides: Answers = {}, { withBanner = false } = {}) {
  let login: LoginItemStatus = { enabled: false, managedBy: "" };
  const backend = installSettingsBackend(patch, {
    "main.App.LoginItemStatus": () => login,
    "main.App.SetLoginItem": (on) => void (login = { enabled: on, managedBy: "" }),
    "main.App.OpenStartupSettings": () => undefined,
    ...overrides,
  });
  const user = userEvent.setup();
  renderWithProviders(
    <>
      {withBanner ? <UpdateBanner /> : null}
      <SettingsScreen />
    </>,
    { route: "/settings?tab=app", toaster: true },
  );
  await screen.findByText("Run on login");
  return { ...backend, user };
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const section = (title: string) => within(screen.getByRole("region", { name: title }));
const findSection = async (title: string) => within(await screen.findByRole("region", { name: title }));
const sectionButton = (title: string, name: string) =>
  section(title).getByRole("button", { name }) as HTMLButtonElement;
const selectedTab = () =>
  screen.getAllByRole("tab").find((t) => t.getAttribute("aria-selected") === "true")?.textContent;

describe("setup checklist", () => {
  it("counts what is missing and leads to the tab that sets it up", async () => {
    const { user } = await open({
      company: { ...storedSettings().company, name: "Acme", paymentLinkUrl: "https://pay.acme.test" },
    });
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
    const login = section("Run on login");
    expect(login.getByText("Disabled")).toBeTruthy();
    expect(login.getByText("Ledgora adds itself to your desktop session's autostart entries.")).toBeTruthy();
    await user.click(sectionButton("Run on login", "Enable"));
    expect(await screen.findByText("Ledgora will start at login")).toBeTruthy();
    await user.click(await login.findByRole("button", { name: "Disable" }));
    expect(await screen.findByText("Ledgora will not start at login")).toBeTruthy();
    expect(argsOf("main.App.SetLoginItem")).toEqual([[true], [false]]);
    expect(await login.findByRole("button", { name: "Enable" })).toBeTruthy();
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
      expect(sectionButton("Run on login", "Disable").disabled).toBe(true);
    } else {
      await user.click(button("Open startup settings"));
      expect(await screen.findByText("Open startup settings: no handler")).toBeTruthy();
    }
    expect(count("main.App.SetLoginItem")).toBe(0);
  });

  const autostart = "Ledgora adds itself to your desktop session's autostart entries.";
  const portal = "In this sandboxed copy your desktop's Background portal starts Ledgora, and your desktop may refuse.";
  it.each([
    { copy: "a copy of our own", packageManaged: false, inFlatpak: false, note: autostart, not: portal },
    // A package manager keeps the .deb up to date, but it runs outside any sandbox.
    { copy: "the .deb", packageManaged: true, inFlatpak: false, note: autostart, not: portal },
    { copy: "the Flatpak", packageManaged: true, inFlatpak: true, note: portal, not: autostart },
  ])("says how $copy starts at login", async ({ packageManaged, inFlatpak, note, not }) => {
    await open(
      {},
      {
        "main.App.GetAppInfo": () => ({
          version: "v1.3.8",
          dataDir: "/d",
          logFile: "/d/logs/ledgora.log",
          packageManaged,
          inFlatpak,
        }),
      },
    );
    // The note is drawn before the copy's information arrives; wait for it.
    expect(await screen.findByText("/d")).toBeTruthy();
    const login = section("Run on login");
    expect(login.getByText(note)).toBeTruthy();
    expect(login.queryByText(not)).toBeNull();
  });
});

describe("exports", () => {
  it.each([
    ["Export customers", "exports.Service.CustomersCSV", "ledgora-customers.csv", "Customers exported"],
    ["Export invoices", "exports.Service.InvoicesCSV", "ledgora-invoices.csv", "Invoices exported"],
    ["Export payments", "exports.Service.PaymentsCSV", "ledgora-payments.csv", "Payments exported"],
    ["Export credit notes", "exports.Service.CreditNotesCSV", "ledgora-credit-notes.csv", "Credit notes exported"],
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
    let tail: () => string | Promise<string> = () => "INFO started\nWARN something\n";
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

describe("updates", () => {
  const copy = (packageManaged: boolean) => ({
    "main.App.GetAppInfo": () => ({
      version: "v1.3.8",
      dataDir: "/d",
      logFile: "/d/l.log",
      packageManaged,
      inFlatpak: false,
    }),
  });

  it.each([
    {
      packageManaged: true,
      section: "Updates",
      shown: [
        "Your package manager keeps Ledgora up to date. Ledgora itself does not check for updates in this copy.",
        "New versions arrive with your system's updates.",
      ],
      privacy: /contacts no server of ours/,
    },
    {
      packageManaged: false,
      section: "Update check",
      shown: [
        "On launch, Ledgora checks ledgora.example for a newer version. No usage data is sent. Turning this off stops the check immediately.",
      ],
      privacy:
        /contacts our servers only once at launch, to check for updates \(you can turn this off above\), and when you click Install update on the update bar/,
    },
  ])(
    "a copy with packageManaged $packageManaged has the $section section",
    async ({ packageManaged, section: title, shown, privacy }) => {
      const { user, argsOf } = await open({}, { ...copy(packageManaged), "main.App.OpenURL": () => undefined });
      const updates = await findSection(title);
      for (const text of shown) expect(updates.getByText(text)).toBeTruthy();
      if (packageManaged) {
        expect(updates.queryByRole("button")).toBeNull();
        expect(screen.queryByRole("region", { name: "Update check" })).toBeNull();
      } else {
        expect(updates.getByRole("button", { name: "Disable" })).toBeTruthy();
      }

      const legal = section("Legal");
      expect(legal.getByText(privacy)).toBeTruthy();
      await user.click(legal.getByRole("button", { name: "terms of use" }));
      await user.click(legal.getByRole("button", { name: "privacy policy" }));
      expect(argsOf("main.App.OpenURL")).toEqual([
        ["https://ledgora.example/terms"],
        ["https://ledgora.example/privacy"],
      ]);
    },
  );

  it("saves the opposite of the stored choice, and the update bar reads its status again", async () => {
    const available = updateStatus({ current: "v1.3.8", latest: "v1.4.0", updateAvailable: true });
    const { user, argsOf, count } = await open(
      {},
      { "updates.Service.Check": () => available, "updates.Service.LastResult": () => available },
      { withBanner: true },
    );
    const updates = await findSection("Update check");
    expect(await updates.findByText("Enabled")).toBeTruthy();
    expect(await screen.findByText("Ledgora v1.4.0 is available (you have v1.3.8).")).toBeTruthy();
    const reads = count("updates.Service.LastResult");

    await user.click(updates.getByRole("button", { name: "Disable" }));
    expect(await screen.findByText("Update preferences saved")).toBeTruthy();
    expect(await updates.findByText("Disabled")).toBeTruthy();
    await waitFor(() => expect(count("updates.Service.LastResult")).toBeGreaterThan(reads));

    await user.click(updates.getByRole("button", { name: "Enable" }));
    expect(await updates.findByText("Enabled")).toBeTruthy();
    expect(argsOf("settings.Service.SaveUpdateSettings")).toEqual([
      [{ checkEnabled: false }],
      [{ checkEnabled: true }],
    ]);
  });

  it.each([
    ["still being read", (): Promise<UpdateSettings> => new Promise(() => {})],
    ["unreadable", (): Promise<UpdateSettings> => Promise.reject(new BackendError("settings: database is locked"))],
  ])("counts the check as enabled while its setting is %s", async (_, read) => {
    const { user, argsOf } = await open({}, { "settings.Service.GetUpdateSettings": read });
    const updates = await findSection("Update check");
    expect(updates.getByText("Enabled")).toBeTruthy();
    await user.click(updates.getByRole("button", { name: "Disable" }));
    await waitFor(() => expect(argsOf("settings.Service.SaveUpdateSettings")).toEqual([[{ checkEnabled: false }]]));
  });

  it("reads Saving… while the save runs and keeps the choice when it fails", async () => {
    let fail: () => void = () => undefined;
    const { user, count } = await open(
      {},
      {
        "settings.Service.SaveUpdateSettings": () =>
          new Promise((_, reject) => (fail = () => reject(new BackendError("settings: database is locked")))),
      },
    );
    const updates = await findSection("Update check");
    await user.click(await updates.findByRole("button", { name: "Disable" }));
    const saving = updates.getByRole("button", { name: "Saving…" }) as HTMLButtonElement;
    expect(saving.disabled).toBe(true);
    await user.click(saving);
    expect(count("settings.Service.SaveUpdateSettings")).toBe(1);

    fail();
    expect(await screen.findByText("Settings: database is locked")).toBeTruthy();
    expect(updates.getByText("Enabled")).toBeTruthy();
    expect(updates.getByRole("button", { name: "Disable" })).toBeTruthy();
    expect(screen.queryByText("Update preferences saved")).toBeNull();
  });
});
