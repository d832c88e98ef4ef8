import { useQuery } from "@tanstack/react-query";
import { Check, Circle } from "lucide-react";
import { Button } from "../../components/Button";
import * as bridge from "../../lib/bridge";
import type { AppInfo, BackupConfig, CompanySettings, EmailConfig, LoginItemStatus } from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { errorText } from "../../lib/errors";
import { useInFlight } from "../../lib/inFlight";
import { notifyError, notifySuccess } from "../../lib/notify";
import { PRODUCT_DOMAIN, PRODUCT_SITE } from "../../lib/product";
import { keys, queries } from "../../lib/queries";
import { LogViewer } from "./LogViewer";
import { Loading, Section, TabBody, useSettingsWrite } from "./parts";
import type { TabId } from "./tabs";

export function AppTab({ onOpenTab }: { onOpenTab: (tab: TabId) => void }) {
  const loginItem = useQuery(queries.loginItem());
  const { data: info, isPending: infoPending } = useQuery(queries.appInfo());
  if (loginItem.isPending) return <Loading />;
  // Unknown until the read arrives; a failed read counts as a copy of our own.
  const managed = infoPending ? undefined : info?.packageManaged === true;
  return (
    <TabBody>
      <SetupChecklist onOpenTab={onOpenTab} />
      <RunOnLogin status={loginItem.data} error={loginItem.error} inFlatpak={info?.inFlatpak} />
      {managed === undefined ? null : <Updates managed={managed} />}
      <ExportData />
      <About info={info} />
      <Legal managed={managed === true} />
    </TabBody>
  );
}

interface ChecklistItem {
  label: string;
  done: boolean;
  hint: string;
  tab: TabId;
}

function checklist(company: CompanySettings, email: EmailConfig, backup: BackupConfig): ChecklistItem[] {
  const set = (text: string) => text.trim() !== "";
  return [
    {
      label: "Business name",
      done: set(company.name),
      hint: "Required. Ledgora won't send an invoice without it.",
      tab: "company",
    },
    {
      label: "How customers pay you",
      done: set(company.paymentDetails) || set(company.paymentLinkUrl),
      hint: "Bank details or a Pay Now link, printed on every invoice.",
      tab: "company",
    },
    {
      label: "Business address",
      done: set(company.address),
      hint: "Most jurisdictions expect a sender address on an invoice.",
      tab: "company",
    },
    {
      label: "Emailing invoices",
      done: set(email.host) && set(email.fromEmail),
      hint: "Optional. Without it you can still save and print PDFs.",
      tab: "email",
    },
    {
      label: "Backups",
      done: set(backup.folder) && backup.schedule !== "off" && backup.schedule !== "",
      hint: "Pick a folder and a schedule. Your data lives only on this machine.",
      tab: "backup",
    },
  ];
}

function SetupChecklist({ onOpenTab }: { onOpenTab: (tab: TabId) => void }) {
  const { data: company } = useQuery(queries.company());
  const { data: email } = useQuery(queries.emailConfig());
  const { data: backup } = useQuery(queries.backupConfig());
  if (!company || !email || !backup) return null;
  const items = checklist(company, email, backup);
  const done = items.filter((i) => i.done).length;
  return (
    <Section
      title="Setup"
      description={done === items.length ? "Everything's configured." : "What Ledgora still needs from you."}
    >
      <p className="mb-3 text-[13px] font-medium text-ink-soft tabular">
        {done}/{items.length}
      </p>
      <ul className="flex flex-col divide-y divide-line">
        {items.map((item) => (
          <li key={item.label} className="flex items-center gap-3 py-2.5">
            {item.done ? (
              <Check role="img" aria-label="Done" className="size-4 shrink-0 text-success" />
            ) : (
              <Circle role="img" aria-label="Not set up" className="size-4 shrink-0 text-faint" />
            )}
            <div className="min-w-0 flex-1">
              <p className="text-sm text-ink">{item.label}</p>
              {!item.done ? <p className="text-xs text-muted">{item.hint}</p> : null}
            </div>
            {!item.done ? (
              <Button
                size="sm"
                variant="outline"
                aria-label={`Set up ${item.label}`}
                onClick={() => onOpenTab(item.tab)}
              >
                Set up
              </Button>
            ) : null}
          </li>
        ))}
      </ul>
    </Section>
  );
}

function RunOnLogin({
  status,
  error,
  inFlatpak,
}: {
  status: LoginItemStatus | undefined;
  error: unknown;
  inFlatpak: boolean | undefined;
}) {
  const write = useSettingsWrite();
  const { busy, run } = useInFlight();

  const toggle = (on: boolean) =>
    run("busy", () =>
      write(() => bridge.app.SetLoginItem(on), on ? "Ledgora will start at login" : "Ledgora will not start at login", [
        keys.loginItem(),
      ]),
    );
  const openStartupSettings = () => void bridge.app.OpenStartupSettings().catch(notifyError);

  const mechanism = inFlatpak
    ? "In this sandboxed copy your desktop's Background portal starts Ledgora, and your desktop may refuse."
    : "Ledgora adds itself to your desktop session's autostart entries.";

  return (
    <Section
      title="Run on login"
      description="Start Ledgora in the background when you log in. Recurring invoices fire on schedule even with the window closed."
    >
      {status ? (
        <div className="flex flex-col gap-3">
          <div className="flex items-center gap-3">
            <p className="text-sm text-ink-soft">
              Currently: <OnOffBadge on={status.enabled} />
            </p>
            <div className="ml-auto">
              {status.managedBy === "desktopSettings" ? (
                <Button variant="outline" onClick={openStartupSettings}>
                  Open startup settings
                </Button>
              ) : (
                <Button
                  variant={status.enabled ? "outline" : "accent"}
                  disabled={busy || status.managedBy === "policy"}
                  onClick={() => void toggle(!status.enabled)}
                >
                  {busy ? "Working…" : status.enabled ? "Disable" : "Enable"}
                </Button>
              )}
            </div>
          </div>
          <p className="text-xs text-muted">
            {status.managedBy === "desktopSettings"
              ? "Ledgora is switched off in your desktop's startup settings, and only you can turn it back on there."
              : status.managedBy === "policy"
                ? "Your organisation's settings decide whether apps start at login on this computer."
                : mechanism}
          </p>
        </div>
      ) : (
        <p role="alert" className="text-[13px] text-danger">
          {errorText(error)}
        </p>
      )}
    </Section>
  );
}

function Updates({ managed }: { managed: boolean }) {
  if (managed) {
    return (
      <Section
        title="Updates"
        description="Your package manager keeps Ledgora up to date. Ledgora itself does not check for updates in this copy."
      >
        <p className="text-sm text-ink-soft">New versions arrive with your system's updates.</p>
      </Section>
    );
  }
  return <UpdateCheck />;
}

function UpdateCheck() {
  const { data: prefs } = useQuery(queries.updateSettings());
  const write = useSettingsWrite();
  const { busy, run } = useInFlight();
  // The check runs unless the user has turned it off.
  const enabled = prefs?.checkEnabled ?? true;

  const toggle = () =>
    run("busy", () =>
      write(() => bridge.settings.SaveUpdateSettings({ checkEnabled: !enabled }), "Update preferences saved", [
        keys.updateSettings(),
        // The update bar reads whatever the backend holds after the change.
        keys.updates(),
      ]),
    );

  return (
    <Section
      title="Update check"
      description={`On launch, Ledgora checks ${PRODUCT_DOMAIN} for a newer version. No usage data is sent. Turning this off stops the check immediately.`}
    >
      <div className="flex items-center gap-3">
        <p className="text-sm text-ink-soft">
          Currently: <OnOffBadge on={enabled} />
        </p>
        <div className="ml-auto">
          <Button variant={enabled ? "outline" : "accent"} disabled={busy} onClick={() => void toggle()}>
            {busy ? "Saving…" : enabled ? "Disable" : "Enable"}
          </Button>
        </div>
      </div>
    </Section>
  );
}

function OnOffBadge({ on }: { on: boolean }) {
  return (
    <span
      className={cn(
        "rounded-full px-2 py-0.5 text-xs font-medium",
        on ? "bg-success/10 text-success" : "bg-canvas text-muted",
      )}
    >
      {on ? "Enabled" : "Disabled"}
    </span>
  );
}

const EXPORTS = [
  { kind: "customers", label: "Export customers", done: "Customers exported", read: bridge.csvExports.CustomersCSV },
  { kind: "invoices", label: "Export invoices", done: "Invoices exported", read: bridge.csvExports.InvoicesCSV },
  { kind: "payments", label: "Export payments", done: "Payments exported", read: bridge.csvExports.PaymentsCSV },
  {
    kind: "credit-notes",
    label: "Export credit notes",
    done: "Credit notes exported",
    read: bridge.csvExports.CreditNotesCSV,
  },
] as const;

type ExportKind = (typeof EXPORTS)[number]["kind"];

function ExportData() {
  const { running, run } = useInFlight<ExportKind>();
  const exportCsv = ({ kind, done, read }: (typeof EXPORTS)[number]) =>
    run(kind, async () => {
      try {
        const path = await bridge.app.SaveCSV(`ledgora-${kind}.csv`, await read());
        if (path) notifySuccess(done, path);
      } catch (err) {
        notifyError(err);
      }
    });
  return (
    <Section
      title="Export data"
      description="Download a CSV of every record. Use these for accounting handover, tax prep, or your own archive."
    >
      <div className="flex flex-wrap gap-2">
        {EXPORTS.map((e) => (
          <Button key={e.kind} variant="outline" disabled={running !== null} onClick={() => void exportCsv(e)}>
            {running === e.kind ? "Exporting…" : e.label}
          </Button>
        ))}
      </div>
    </Section>
  );
}

function About({ info }: { info: AppInfo | undefined }) {
  const rows: [string, string | undefined][] = [
    ["Version", info?.version],
    ["Data folder", info?.dataDir],
    ["Log file", info?.logFile],
  ];
  return (
    <Section title="About" description="Where Ledgora lives on this machine.">
      <dl className="grid grid-cols-[auto_1fr] gap-x-6 gap-y-2 text-[13px]">
        {rows.map(([label, value]) => (
          <div key={label} className="contents">
            <dt className="text-muted">{label}</dt>
            <dd className="min-w-0 font-mono text-[12.5px] break-all text-ink-soft">{value || "—"}</dd>
          </div>
        ))}
      </dl>
      <LogViewer />
    </Section>
  );
}

function Legal({ managed }: { managed: boolean }) {
  const open = (url: string) => void bridge.app.OpenURL(url).catch(notifyError);
  const link = (url: string, text: string) => (
    <Button variant="link" className="inline text-[13px]" onClick={() => open(url)}>
      {text}
    </Button>
  );
  return (
    <Section title="Legal" description="Your use of Ledgora is governed by the following.">
      <div className="flex flex-col gap-3 text-[13px] leading-relaxed text-ink-soft">
        <p>Your use of Ledgora is subject to the {link(`${PRODUCT_SITE}/terms`, "terms of use")}.</p>
        <p>
          All your business data stays on this machine.{" "}
          {managed
            ? "This copy of Ledgora contacts no server of ours: your package manager brings its updates, and the only connections Ledgora makes are to your own mail server when you send an email."
            : "Ledgora contacts our servers only once at launch, to check for updates (you can turn this off above), and when you click Install update on the update bar."}{" "}
          Read the {link(`${PRODUCT_SITE}/privacy`, "privacy policy")}.
        </p>
        <p>
          Ledgora is provided as-is without warranty of any kind, express or implied. It is not a substitute for
          professional accounting, legal, or tax advice. You are responsible for the accuracy of your invoices and
          compliance with applicable tax laws in your jurisdiction.
        </p>
      </div>
    </Section>
  );
}
