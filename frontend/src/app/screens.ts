// Screens load on first use so the opening page parses only what it shows;
// the rest is fetched while the window is idle.
import { lazy, type ComponentType } from "react";

function screen(load: () => Promise<ComponentType>) {
  return { load, Component: lazy(() => load().then((c) => ({ default: c }))) };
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

export const loadSetupScreen = () => import("../features/setup/SetupScreen");
export const SetupScreen = lazy(() => loadSetupScreen().then((m) => ({ default: m.SetupScreen })));

/** Fetches every screen in the background once the first one is up. */
export function preloadScreens(): void {
  const load = () => {
    for (const s of Object.values(screens)) void s.load().catch(() => undefined);
  };
  if ("requestIdleCallback" in window) window.requestIdleCallback(load, { timeout: 2000 });
  else setTimeout(load, 200);
}
