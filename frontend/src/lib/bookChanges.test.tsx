// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { render, screen } from "@testing-library/react";
import { QueryClientProvider, useQuery, type QueryKey } from "@tanstack/react-query";
import type { Customer } from "./bridge";
import { BOOKS_CHANGED_EVENT, listenForBookChanges } from "./bookChanges";
import { createQueryClient, keys, queries } from "./queries";
import { installBridge } from "../test/fakeBridge";

const ALL = { search: "", includeArchived: false };

function announce(detail: unknown, target: EventTarget = window) {
  target.dispatchEvent(new CustomEvent(BOOKS_CHANGED_EVENT, { detail }));
}

function CustomerCount() {
  const customers = useQuery(queries.customers(ALL));
  const regional = useQuery(queries.regional());
  return (
    <>
      <p>{customers.data ? `${customers.data.length} customers` : "…"}</p>
      <p>{regional.data?.dateFormat ?? "…"}</p>
    </>
  );
}

let stop = () => {};
afterEach(() => stop());

describe("changes made outside the page", () => {
  it("an open list reads again when its kind changed, and a screen of another kind does not", async () => {
    const rows = [{ id: 1, name: "Acme Corp" }] as Customer[];
    const fake = installBridge({
      "customers.Service.List": () => [...rows],
      "settings.Service.GetRegional": () => ({
        dateFormat: "DD/MM/YYYY",
        defaultCurrency: "EUR",
        numberFormat: "1.234,56",
      }),
    });
    const client = createQueryClient();
    stop = listenForBookChanges(client);
    render(
      <QueryClientProvider client={client}>
        <CustomerCount />
      </QueryClientProvider>,
    );
    expect(await screen.findByText("1 customers")).toBeTruthy();
    expect(await screen.findByText("DD/MM/YYYY")).toBeTruthy();

    rows.push({ id: 2, name: "Globex" } as Customer); // written by a command-line call
    announce({ kinds: ["customers", "activity"] });
    expect(await screen.findByText("2 customers")).toBeTruthy();
    const count = (path: string) => fake.paths().filter((p) => p === path).length;
    expect([count("customers.Service.List"), count("settings.Service.GetRegional")]).toEqual([2, 1]);
  });

  // Entries of every screen the kinds could reach; each case names the ones it must mark stale.
  const entries: Record<string, QueryKey> = {
    customerList: keys.customers(ALL),
    customerPage: keys.customerPage(ALL, 2),
    invoiceList: keys.invoices({ status: "", customerId: 0, search: "" }),
    invoice: keys.invoice(7),
    statement: keys.statement({ customerId: 3, fromDate: "2026-01-01", toDate: "2026-01-31" }),
    templates: keys.recurringList(),
    template: keys.recurring(4),
    activity: keys.activity("invoice"),
    company: keys.company(),
    backupList: keys.backupList(),
    onboarding: keys.onboardingRequired(),
    appInfo: keys.appInfo(),
    updates: keys.updates(),
  };
  const cases: [string, unknown, string[]][] = [
    [
      "customers",
      { kinds: ["customers"] },
      ["customerList", "customerPage", "invoiceList", "invoice", "statement", "templates", "template"],
    ],
    ["invoices", { kinds: ["invoices"] }, ["invoiceList", "invoice", "statement"]],
    ["payments", { kinds: ["payments"] }, ["invoiceList", "invoice", "statement"]],
    ["recurring", { kinds: ["recurring"] }, ["templates", "template"]],
    ["settings", { kinds: ["settings"] }, ["company", "backupList", "onboarding"]],
    ["activity", { kinds: ["activity"] }, ["activity"]],
    ["two kinds at once", { kinds: ["payments", "activity"] }, ["invoiceList", "invoice", "statement", "activity"]],
    ["a kind this page does not know", { kinds: ["quotes"] }, []],
    ["names that are not kinds", { kinds: ["__proto__", "constructor", "toString"] }, []],
    ["kinds that are not text", { kinds: [1, null, { customers: true }] }, []],
    ["kinds that are not a list", { kinds: "customers" }, []],
    ["no detail", null, []],
  ];
  it.each(cases)("marks stale exactly what shows the change: %s", (_, detail, stale) => {
    const client = createQueryClient();
    for (const key of Object.values(entries)) client.setQueryData(key, { seeded: true });
    stop = listenForBookChanges(client);
    announce(detail);
    const invalidated = Object.entries(entries)
      .filter(([, key]) => client.getQueryState(key)?.isInvalidated)
      .map(([name]) => name);
    expect(invalidated).toEqual(stale);
  });

  it("stops listening when told to, and hears only the target it was given", () => {
    const client = createQueryClient();
    client.setQueryData(keys.customers(ALL), []);
    const elsewhere = new EventTarget();
    stop = listenForBookChanges(client, elsewhere);
    const stale = () => client.getQueryState(keys.customers(ALL))?.isInvalidated;
    announce({ kinds: ["customers"] });
    expect(stale()).toBe(false);
    announce({ kinds: ["customers"] }, elsewhere);
    expect(stale()).toBe(true);

    stop();
    client.setQueryData(keys.customers(ALL), []); // fresh again
    announce({ kinds: ["customers"] }, elsewhere);
    expect(stale()).toBe(false);
  });
});
