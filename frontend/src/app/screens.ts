// Screens load on first use so the opening page parses only what it shows;
// the rest is fetched while the window is idle.
import { createElement } from "react";
import { loadOnUse as screen } from "../lib/loadOnUse";

export const screens = {
  customers: screen(() => import("../features/customers/CustomersScreen").then((m) => m.CustomersScreen)),
  invoices: screen(() => import("../features/invoices/InvoicesScreen").then((m) => m.InvoicesScreen)),
  invoiceEditor: screen(() => import("../features/invoices/InvoiceEditorScreen").then((m) => m.InvoiceEditorScreen)),
  creditNotes: screen(() => import("../features/creditnotes/CreditNotesScreen").then((m) => m.CreditNotesScreen)),
  creditNoteEditor: screen(() =>
    import("../features/creditnotes/CreditNoteEditorScreen").then((m) => m.CreditNoteEditorScreen),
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
  if (first === "credit-notes") return second ? screens.creditNoteEditor : screens.creditNotes;
  if (first === "recurring") return second ? screens.recurringEditor : screens.recurring;
  if (first === "statements" || first === "activity" || first === "settings") return screens[first];
  return screens.customers;
}

const setup = screen(
  () => import("../features/setup/SetupScreen").then((m) => m.SetupScreen),
  () => createElement("div", { className: "h-full bg-paper" }),
);
export const loadSetupScreen = setup.load;
export const SetupScreen = setup.Component;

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
