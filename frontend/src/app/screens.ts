// Screens load on first use so the opening page parses only what it shows;
// the rest is fetched while the window is idle.
import { createElement, lazy, useState, type ComponentType } from "react";

function screen(load: () => Promise<ComponentType>) {
  let loaded: ComponentType | undefined;
  const keep = () => load().then((c) => (loaded = c));
  const Lazy = lazy(() => keep().then((c) => ({ default: c })));
  // A screen whose code is already in (the opening one, fetched before the
  // first frame) is drawn at once: through lazy it would suspend for a
  // tick, and React holds content that follows a fallback back ~300 ms.
  // Chosen once per mount, so the screen never changes type under its state.
  function Component() {
    const [Chosen] = useState<ComponentType>(() => loaded ?? Lazy);
    return createElement(Chosen);
  }
  return { load: keep, Component };
}

export const screens = {
  customers: screen(() => import("../features/customers/CustomersScreen").then((m) => m.CustomersScreen)),
  invoices: screen(() => import("../features/invoices/InvoicesScreen").then((m) => m.InvoicesScreen)),
  invoiceEditor: screen(() =>
    import("../features/invoices/InvoiceEditorScreen").then((m) => m.InvoiceEditorScreen),
  ),
  recurring: screen(() => import("../features/recurring/RecurringScreen").then((m) => m.RecurringScreen)),
  recurringEditor: screen(() =>
    import("../features/recurring/RecurringEditorScreen").then((m) => m.RecurringEditorScreen),
  ),
  statements: screen(() => import("../features/statements/StatementsScreen").then((m) => m.StatementsScreen)),
  activity: screen(() => import("../features/activity/ActivityScreen").then((m) => m.ActivityScreen)),
  settings: screen(() => import("../features/settings/SettingsScreen").then((m) => m.SettingsScreen)),
};

/** The screen a route shows, by its first segment; unknown routes land on the customers. */
export function screenFor(path: string) {
  const [first = "", second] = path.replace(/^#?\/?/, "").split(/[/?]/);
  if (first === "invoices") return second ? screens.invoiceEditor : screens.invoices;
  if (first === "recurring") return second ? screens.recurringEditor : screens.recurring;
  if (first === "statements" || first === "activity" || first === "settings") return screens[first];
  return screens.customers;
}

export const loadSetupScreen = () => import("../features/setup/SetupScreen");
export const SetupScreen = lazy(() => loadSetupScreen().then((m) => ({ default: m.SetupScreen })));

/** Fetches every screen in the background once the first one is up. */
export function preloadScreens(): void {
  const load = () => {
    for (const s of Object.values(screens)) void s.load().catch(() => undefined);
  };
  // Parsing the other screens early would compete with the first one's code
  // and rows; WebKitGTK has no idle callback, so wait out the opening.
  if ("requestIdleCallback" in window) window.requestIdleCallback(load, { timeout: 3000 });
  else setTimeout(load, 3000);
}
