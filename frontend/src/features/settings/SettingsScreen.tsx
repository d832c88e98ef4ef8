import { useSearchParams } from "react-router";
import { PageHeader } from "../../components/PageHeader";
import { Unfinished } from "../../components/Unfinished";
import { cn } from "../../lib/cn";

const tabs = [
  { id: "company", label: "Business" },
  { id: "regional", label: "Regional" },
  { id: "invoices", label: "Invoices" },
  { id: "email", label: "Email" },
  { id: "backup", label: "Backup" },
  { id: "app", label: "App" },
] as const;

type TabId = (typeof tabs)[number]["id"];

function tabFrom(param: string | null): TabId | undefined {
  return tabs.find((t) => t.id === param)?.id;
}

export function SettingsScreen() {
  // The address holds the open tab, so "Fix in Settings" and the tabs themselves both go through it.
  const [params, setParams] = useSearchParams();
  const tab: TabId = tabFrom(params.get("tab")) ?? "company";
  const setTab = (id: TabId) => setParams({ tab: id }, { replace: true });
  const current = tabs.find((t) => t.id === tab)!;

  return (
    <>
      <PageHeader title="Settings" description="Business details, regional preferences, email and backups." />
      <div role="tablist" aria-label="Settings" className="flex gap-1 border-b border-line px-5">
        {tabs.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={t.id === tab}
            onClick={() => setTab(t.id)}
            className={cn(
              "relative -mb-px h-11 px-3 text-sm transition-colors",
              t.id === tab
                ? "border-b-2 border-accent font-medium text-ink"
                : "border-b-2 border-transparent text-muted hover:text-ink",
            )}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={current.label}>
        <Unfinished title={`${current.label} settings are on their way`}>
          This tab is not finished yet. What you entered during setup is saved and will show here.
        </Unfinished>
      </div>
    </>
  );
}
