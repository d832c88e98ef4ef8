// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import type { Answers } from "../../test/fakeBridge";
import { dismissNotifications } from "../../lib/notify";
import { renderWithProviders } from "../../test/render";
import { BackupTab } from "./BackupTab";
import { installSettingsBackend, storedSettings, type Stored } from "./settingsBackend.fixture";

// Notifications live in one store for the whole page: none may leak into the next test.
afterEach(dismissNotifications);

async function open(patch: Partial<Stored> = {}, overrides: Answers = {}) {
  const backend = installSettingsBackend(patch, overrides);
  const user = userEvent.setup();
  renderWithProviders(<BackupTab />, { toaster: true });
  await screen.findByRole("button", { name: "Save" });
  return { ...backend, user };
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const configured = { backup: { ...storedSettings().backup, folder: "/home/me/Backups", schedule: "daily" } };

async function retype(user: UserEvent, label: string, text: string) {
  await user.clear(input(label));
  await user.type(input(label), text);
}

describe("backup tab", () => {
  it("saves the chosen folder, schedule and copies to keep", async () => {
    let picked = "";
    const { user, argsOf } = await open({}, { "main.App.PickBackupFolder": () => picked });
    expect(button("Back up now").disabled).toBe(true);
    await user.click(button("Choose folder…"));
    expect(input("Folder").value).toBe("");
    expect(button("Back up now").disabled).toBe(true);

    picked = "/home/me/Backups";
    await user.click(button("Choose folder…"));
    await waitFor(() => expect(input("Folder").value).toBe("/home/me/Backups"));
    expect(button("Back up now").disabled).toBe(false);
    await user.selectOptions(input("Frequency"), "weekly");
    await retype(user, "Retain copies", "10");
    await user.click(button("Save"));
    expect(await screen.findByText("Backup settings saved")).toBeTruthy();
    expect(argsOf("backup.Service.SaveConfig")[0][0]).toMatchObject({
      folder: "/home/me/Backups",
      schedule: "weekly",
      retainCount: 10,
    });
  });

  it.each(["Save", "Back up now"])("%s refuses copies to keep that are not a whole number", async (action) => {
    const { user, count } = await open(configured);
    await retype(user, "Retain copies", "ten");
    await user.click(button(action));
    // Once in the notification and once under the field.
    expect(await screen.findAllByText("Copies to keep has to be a whole number")).toHaveLength(2);
    expect(input("Retain copies").getAttribute("aria-invalid")).toBe("true");
    expect(document.activeElement).toBe(input("Retain copies"));
    expect(screen.getByText("Anything from 1 to 1000.")).toBeTruthy();
    expect(count("backup.Service.SaveConfig") + count("backup.Service.BackupNow")).toBe(0);
  });

  it("backs up after saving, says where, and lists the archives newest first", async () => {
    const { user, stored, bridge } = await open(
      { ...configured, backups: ["/b/ledgora-20260101-090000.zip", "/b/ledgora-20260301-090000.zip"] },
      {
        "backup.Service.BackupNow": () => {
          stored.backups = [...stored.backups, "/b/ledgora-20260401-120000.zip"];
          stored.backup = {
            ...stored.backup,
            lastRunAt: "2026-04-01T12:00:00Z",
            lastVerifiedAt: "2026-04-01T12:00:05Z",
          };
          return "/b/ledgora-20260401-120000.zip";
        },
      },
    );
    expect(screen.getByText("none yet")).toBeTruthy();
    expect(await screen.findByText("2 existing backups in this folder")).toBeTruthy();
    await user.click(button("Back up now"));
    expect(await screen.findByText("Backup written")).toBeTruthy();
    expect(screen.getByText("/b/ledgora-20260401-120000.zip")).toBeTruthy();
    expect(bridge.paths().filter((p) => p === "backup.Service.SaveConfig" || p === "backup.Service.BackupNow")).toEqual(
      ["backup.Service.SaveConfig", "backup.Service.BackupNow"],
    );
    // The stored configuration is read again with the new stamps.
    await waitFor(() => expect(screen.queryByText("none yet")).toBeNull());
    expect(screen.getByText("Last run:")).toBeTruthy();
    await user.click(await screen.findByText("3 existing backups in this folder"));
    const list = screen.getByRole("list", { name: "Backups, newest first" });
    expect(
      within(list)
        .getAllByRole("listitem")
        .map((li) => li.textContent),
    ).toEqual(["ledgora-20260401-120000.zip", "ledgora-20260301-090000.zip", "ledgora-20260101-090000.zip"]);
  });

  it("shows when the stored configuration last ran and was last verified", async () => {
    await open({
      backup: { ...configured.backup, lastRunAt: "2026-04-01T12:00:00Z", lastVerifiedAt: "not a time" },
    });
    const lastRun = screen.getByText("Last run:").nextElementSibling!.textContent!;
    expect(lastRun).toBe(
      new Date("2026-04-01T12:00:00Z").toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" }),
    );
    expect(screen.getByText("Last verified backup:").nextElementSibling!.textContent).toBe("not a time");
  });
});

describe("restore", () => {
  const dialog = () => screen.findByRole("alertdialog");

  it.each([
    ["a cancelled file picker asks nothing", "", null],
    ["a refused confirmation queues nothing", "/b/ledgora-20260101-090000.zip", "Cancel"],
  ])("%s", async (_, picked, answer) => {
    const { user, count } = await open({}, { "main.App.PickRestoreFile": () => picked });
    await user.click(button("Choose backup to restore…"));
    if (answer) await user.click(within(await dialog()).getByRole("button", { name: answer }));
    else await waitFor(() => expect(count("main.App.PickRestoreFile")).toBe(1));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(count("main.App.RestoreFromBackup")).toBe(0);
  });

  it("queues a confirmed restore, offers to quit, and can cancel it again", async () => {
    const { user, argsOf, count } = await open(
      {},
      { "main.App.PickRestoreFile": () => "/b/ledgora-20260101-090000.zip" },
    );
    await user.click(button("Choose backup to restore…"));
    const confirm = await dialog();
    expect(within(confirm).getByText("Restore from this backup?")).toBeTruthy();
    await user.click(within(confirm).getByRole("button", { name: "Queue restore" }));

    expect(await screen.findByText("Restore queued")).toBeTruthy();
    expect(argsOf("main.App.RestoreFromBackup")).toEqual([["/b/ledgora-20260101-090000.zip"]]);
    expect(await screen.findByText("A restore is queued for the next launch.")).toBeTruthy();
    await user.click(button("Quit now"));
    await waitFor(() => expect(count("main.App.Quit")).toBe(1));
    await user.click(button("Quit Ledgora"));
    await waitFor(() => expect(count("main.App.Quit")).toBe(2));

    await user.click(button("Cancel"));
    expect(await screen.findByText("Pending restore cancelled")).toBeTruthy();
    await waitFor(() => expect(screen.queryByText("A restore is queued for the next launch.")).toBeNull());
  });
});
