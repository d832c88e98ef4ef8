// Screens load on first use so the opening page parses only what it shows;
// the rest is fetched while the window is idle.
import { createElement, useEffect, useState, type ComponentType, type ReactNode } from "react";

/**
 * A screen drawn once its code is in, with `placeholder` until then. Not
 * through lazy and Suspense: a fallback's end may be held back by the
 * runtime (React holds it ~300 ms), and even code already in would suspend
 * for a tick. A screen whose code is in is drawn in the first render.
 */
export function screen<P extends object = object>(load: () => Promise<ComponentType<P>>, placeholder: () => ReactNode = () => null) {
  let loaded: ComponentType<P> | undefined;
  const keep = () => load().then((c) => (loaded = c));
  function Component(props: P) {
    const [code, setCode] = useState<{ screen?: ComponentType<P>; failed?: unknown }>(() => ({ screen: loaded }));
    useEffect(() => {
      if (code.screen) return;
      let live = true;
      keep().then(
        (c) => live && setCode({ screen: c }),
        (failed: unknown) => live && setCode({ failed: failed ?? new Error("The screen's code could not be loaded") }),
      );
      return () => {
        live = false;
      };
    }, [code.screen]);
    // As lazy would: a screen whose code cannot load takes the page down rather than staying blank.
    if (code.failed !== undefined) throw code.failed;
    return code.screen ? createElement(code.screen, props) : placeholder();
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
