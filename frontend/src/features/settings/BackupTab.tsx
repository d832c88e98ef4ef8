import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useForm, useWatch } from "react-hook-form";
import { FolderOpen } from "lucide-react";
import { Button } from "../../components/Button";
import { useConfirm } from "../../components/Confirm";
import { Field, Input, Select } from "../../components/Field";
import * as bridge from "../../lib/bridge";
import type { BackupConfig } from "../../lib/bridge";
import { parseWholeNumber } from "../../lib/format";
import { useInFlight } from "../../lib/inFlight";
import { notifyError, notifyFailure, notifySuccess } from "../../lib/notify";
import { keys, queries } from "../../lib/queries";
import { formatTimestamp, Loading, Section, TabBody, useSettingsWrite, wholeNumberInput } from "./parts";

interface BackupValues {
  folder: string;
  schedule: string;
  retainCount: string;
}

const quit = () => void bridge.app.Quit().catch(notifyError);

export function BackupTab() {
  const { data } = useQuery(queries.backupConfig());
  if (!data) return <Loading />;
  return <BackupForm stored={data} />;
}

function BackupForm({ stored }: { stored: BackupConfig }) {
  const { register, handleSubmit, control, setValue, setError, clearErrors, formState } = useForm<BackupValues>({
    defaultValues: {
      folder: stored.folder,
      schedule: stored.schedule || "off",
      retainCount: String(stored.retainCount),
    },
  });
  const folder = useWatch({ control, name: "folder" });
  const client = useQueryClient();
  const write = useSettingsWrite();
  const { running, run } = useInFlight<"saving" | "backingUp">();
  const picker = useInFlight();

  /** The configuration to send, or null when copies to keep is not a whole number (and the user was told). */
  function config(v: BackupValues): BackupConfig | null {
    clearErrors();
    const retainCount = parseWholeNumber(v.retainCount);
    if (retainCount === null) {
      setError("retainCount", { message: "Copies to keep has to be a whole number" }, { shouldFocus: true });
      notifyFailure("Copies to keep has to be a whole number", "Anything from 1 to 1000.");
      return null;
    }
    return { ...stored, folder: v.folder, schedule: v.schedule, retainCount };
  }

  const save = (v: BackupValues) => {
    const c = config(v);
    if (c)
      void run("saving", () =>
        write(() => bridge.backup.SaveConfig(c), "Backup settings saved", [keys.backupConfig()]),
      );
  };

  const backUpNow = (v: BackupValues) => {
    const c = config(v);
    if (!c) return;
    void run("backingUp", async () => {
      if (!(await write(() => bridge.backup.SaveConfig(c), undefined, [keys.backupConfig()]))) return;
      try {
        const written = await bridge.backup.BackupNow();
        void client.invalidateQueries({ queryKey: keys.backupConfig() });
        notifySuccess("Backup written", written);
      } catch (err) {
        notifyError(err);
      }
    });
  };

  const pickFolder = () =>
    picker.run("busy", async () => {
      try {
        const path = await bridge.app.PickBackupFolder();
        if (path) setValue("folder", path, { shouldDirty: true });
      } catch (err) {
        notifyError(err);
      }
    });

  return (
    <form noValidate onSubmit={handleSubmit(save)}>
      <TabBody>
        <Section
          title="Backup destination"
          description="Where Ledgora copies your data. Point it at a OneDrive, iCloud, Dropbox, or Google Drive folder if you want an offsite copy."
        >
          <div className="flex items-end gap-2">
            <Field label="Folder" className="flex-1">
              <Input
                readOnly
                placeholder="No folder chosen yet"
                className="font-mono text-[13px]"
                {...register("folder")}
              />
            </Field>
            <Button variant="outline" disabled={picker.busy} onClick={() => void pickFolder()}>
              <FolderOpen aria-hidden="true" />
              Choose folder…
            </Button>
          </div>
        </Section>

        <Section title="Schedule" description="When the app is open, Ledgora backs up automatically on this cadence.">
          <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4">
            <Field label="Frequency">
              <Select defaultValue={stored.schedule || "off"} {...register("schedule")}>
                <option value="off">Off (manual only)</option>
                <option value="daily">Daily</option>
                <option value="weekly">Weekly</option>
              </Select>
            </Field>
            <Field label="Retain copies" error={formState.errors.retainCount?.message}>
              <Input {...wholeNumberInput} {...register("retainCount")} />
            </Field>
          </div>
          <dl className="mt-4 flex flex-col gap-1 text-[13px] text-muted">
            {stored.lastRunAt ? (
              <div>
                <dt className="inline">Last run: </dt>
                <dd className="inline text-ink-soft">{formatTimestamp(stored.lastRunAt)}</dd>
              </div>
            ) : null}
            <div>
              <dt className="inline">Last verified backup: </dt>
              <dd className="inline text-ink-soft">
                {stored.lastVerifiedAt ? formatTimestamp(stored.lastVerifiedAt) : "none yet"}
              </dd>
            </div>
          </dl>
        </Section>

        <RestoreSection />

        <div className="flex items-center justify-end gap-2 border-t border-line pt-4">
          <Button
            variant="outline"
            disabled={running !== null || folder.trim() === ""}
            onClick={() => void handleSubmit(backUpNow)()}
          >
            {running === "backingUp" ? "Backing up…" : "Back up now"}
          </Button>
          <Button type="submit" variant="accent" disabled={running !== null} className="min-w-[96px]">
            {running === "saving" ? "Saving…" : "Save"}
          </Button>
        </div>
      </TabBody>
    </form>
  );
}

function fileName(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

function RestoreSection() {
  const confirm = useConfirm();
  const write = useSettingsWrite();
  const { data: pending } = useQuery(queries.pendingRestore());
  const { data: backups } = useQuery(queries.backupList());
  const { running, run } = useInFlight<"picking" | "cancelling">();
  // Archive names carry their time stamp, so name order is age order.
  const newestFirst = (backups ?? []).map(fileName).sort().reverse();

  const chooseBackup = () =>
    run("picking", async () => {
      let path: string;
      try {
        path = await bridge.app.PickRestoreFile();
      } catch (err) {
        notifyError(err);
        return;
      }
      if (!path) return;
      const confirmed = await confirm({
        title: "Restore from this backup?",
        description:
          "Your current data is replaced with the backup the next time Ledgora starts. The database you have now is kept alongside it as ledgora.db.pre-restore.",
        confirmLabel: "Queue restore",
        tone: "danger",
      });
      if (!confirmed) return;
      const queued = await write(() => bridge.app.RestoreFromBackup(path), undefined, [keys.pendingRestore()]);
      if (queued) {
        notifySuccess(
          "Restore queued",
          "Quit and reopen Ledgora to apply it. Your data will be replaced on the next launch.",
          {
            durationMs: 10000,
            action: { label: "Quit now", onClick: quit },
          },
        );
      }
    });

  const cancelRestore = () =>
    run("cancelling", () =>
      write(() => bridge.app.CancelPendingRestore(), "Pending restore cancelled", [keys.pendingRestore()]),
    );

  return (
    <Section
      title="Restore"
      description="Choose a backup file. The restore is queued and applied on the next launch. Quit and reopen Ledgora to complete it."
    >
      <div className="flex flex-col gap-4">
        {pending ? (
          <div role="status" className="rounded-xl border border-warning/30 bg-warning-soft px-4 py-3 text-[13px]">
            <p className="font-semibold text-[#92400e]">A restore is queued for the next launch.</p>
            <p className="mt-0.5 text-ink-soft">
              Quit and reopen Ledgora to apply it. The chosen backup will replace the current database on startup.
            </p>
            <div className="mt-3 flex gap-2">
              <Button size="sm" variant="outline" disabled={running !== null} onClick={() => void cancelRestore()}>
                Cancel
              </Button>
              <Button size="sm" variant="primary" onClick={quit}>
                Quit Ledgora
              </Button>
            </div>
          </div>
        ) : null}
        <p className="text-[13px] leading-relaxed text-muted">
          Backups don’t include your email password, because it’s stored in your operating system’s keychain, not in
          Ledgora’s database. After restoring onto a different computer, re-enter it under Settings → Email.
        </p>
        <div>
          <Button variant="outline" disabled={running !== null} onClick={() => void chooseBackup()}>
            Choose backup to restore…
          </Button>
        </div>
        {newestFirst.length > 0 ? (
          <details className="text-[13px]">
            <summary className="cursor-pointer text-ink-soft">
              {newestFirst.length} existing backup{newestFirst.length === 1 ? "" : "s"} in this folder
            </summary>
            <ul
              aria-label="Backups, newest first"
              className="mt-2 flex flex-col gap-1 font-mono text-[12.5px] text-ink-soft"
            >
              {newestFirst.map((name) => (
                <li key={name}>{name}</li>
              ))}
            </ul>
          </details>
        ) : null}
      </div>
    </Section>
  );
}
