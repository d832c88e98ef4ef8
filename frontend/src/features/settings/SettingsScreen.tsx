import { useRef, useState, type KeyboardEvent } from "react";
import { useSearchParams } from "react-router";
import { PageHeader } from "../../components/PageHeader";
import { cn } from "../../lib/cn";
import { AppTab } from "./AppTab";
import { BackupTab } from "./BackupTab";
import { BusinessTab } from "./BusinessTab";
import { EInvoicingTab } from "./EInvoicingTab";
import { EmailTab } from "./EmailTab";
import { InvoicesTab } from "./InvoicesTab";
import { RegionalTab } from "./RegionalTab";
import { tabs, type TabId } from "./tabs";

function tabFrom(param: string | null): TabId | undefined {
  return tabs.find((t) => t.id === param)?.id;
}

const tabId = (id: TabId) => `settings-tab-${id}`;
const panelId = (id: TabId) => `settings-panel-${id}`;

export function SettingsScreen() {
  const [params] = useSearchParams();
  const param = params.get("tab");
  const [tab, setTab] = useState<TabId>(() => tabFrom(param) ?? "company");
  // "Fix in Settings" changes the address while the screen is open: follow it.
  const [seenParam, setSeenParam] = useState(param);
  if (param !== seenParam) {
    setSeenParam(param);
    const wanted = tabFrom(param);
    if (wanted) setTab(wanted);
  }

  const buttons = useRef(new Map<TabId, HTMLButtonElement>());
  const moveTo = (id: TabId) => {
    setTab(id);
    buttons.current.get(id)?.focus();
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const at = tabs.findIndex((t) => t.id === tab);
    const target = {
      ArrowRight: (at + 1) % tabs.length,
      ArrowLeft: (at - 1 + tabs.length) % tabs.length,
      Home: 0,
      End: tabs.length - 1,
    }[e.key];
    if (target === undefined) return;
    e.preventDefault();
    moveTo(tabs[target].id);
  };

  return (
    <div className="flex h-full flex-col">
      <PageHeader title="Settings" description="Business details, regional preferences, email and backups." />
      <div
        role="tablist"
        aria-label="Settings"
        onKeyDown={onKeyDown}
        className="flex shrink-0 gap-1 border-b border-line px-5"
      >
        {tabs.map((t) => (
          <button
            key={t.id}
            ref={(el) => {
              if (el) buttons.current.set(t.id, el);
              else buttons.current.delete(t.id);
            }}
            id={tabId(t.id)}
            type="button"
            role="tab"
            aria-selected={t.id === tab}
            aria-controls={panelId(t.id)}
            tabIndex={t.id === tab ? 0 : -1}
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
      {tabs.map((t) => (
        // Every panel exists so each tab's aria-controls points somewhere; only the open one
        // is filled, so a tab reads its settings when it opens.
        <div
          key={t.id}
          id={panelId(t.id)}
          role="tabpanel"
          aria-labelledby={tabId(t.id)}
          hidden={t.id !== tab}
          className="min-h-0 flex-1 overflow-y-auto bg-canvas"
        >
          {t.id === tab ? <TabContent id={t.id} onOpenTab={setTab} /> : null}
        </div>
      ))}
    </div>
  );
}

function TabContent({ id, onOpenTab }: { id: TabId; onOpenTab: (id: TabId) => void }) {
  switch (id) {
    case "company":
      return <BusinessTab />;
    case "regional":
      return <RegionalTab />;
    case "invoices":
      return <InvoicesTab />;
    case "einvoicing":
      return <EInvoicingTab />;
    case "email":
      return <EmailTab />;
    case "backup":
      return <BackupTab />;
    case "app":
      return <AppTab onOpenTab={onOpenTab} />;
  }
}
