// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useQuery } from "@tanstack/react-query";
import * as bridge from "./bridge";
import { useWrite } from "./notify";
import { keys, queries, wireWindowFocus } from "./queries";
import { BackendError, installBridge } from "../test/fakeBridge";
import { renderWithProviders } from "../test/render";

function Reader() {
  const regional = useQuery(queries.regional());
  const brand = useQuery(queries.brand());
  const customers = useQuery(queries.customers({ search: "", includeArchived: false }));
  const save = useWrite({
    write: bridge.settings.SaveBrand,
    invalidates: [keys.settings()],
    success: "Branding saved",
  });
  return (
    <>
      <p>{regional.data?.dateFormat ?? "…"}</p>
      <p>{customers.data ? `${customers.data.length} customers` : customers.error ? "failed" : "…"}</p>
      <p>{brand.data?.accentColor ?? "…"}</p>
      <button onClick={() => save.mutate({ accentColor: "#112233", logoSize: "small" })}>save</button>
    </>
  );
}

describe("data cache", () => {
  it("refreshes every entry under an invalidated prefix after a write, and nothing else", async () => {
    let accent = "#5b48cc";
    const fake = installBridge({
      "settings.Service.GetRegional": () => ({
        dateFormat: "DD/MM/YYYY",
        defaultCurrency: "EUR",
        numberFormat: "1.234,56",
      }),
      "settings.Service.GetBrand": () => ({ accentColor: accent, logoSize: "small" }),
      "customers.Service.List": () => [],
      "settings.Service.SaveBrand": (b) => {
        accent = (b as { accentColor: string }).accentColor;
      },
    });
    const user = userEvent.setup();
    renderWithProviders(<Reader />, { toaster: true });
    expect(await screen.findByText("#5b48cc")).toBeTruthy();
    expect(screen.getByText("0 customers")).toBeTruthy();
    const count = (path: string) => fake.paths().filter((p) => p === path).length;
    expect([count("settings.Service.GetRegional"), count("customers.Service.List")]).toEqual([1, 1]);

    await user.click(screen.getByText("save"));
    expect(await screen.findByText("#112233")).toBeTruthy();
    expect(await screen.findByText("Branding saved")).toBeTruthy();
    expect(count("settings.Service.GetRegional")).toBe(2);
    expect(count("customers.Service.List")).toBe(1);
  });

  it("does not retry a failed read or write, and words the failure by the error rule", async () => {
    const fake = installBridge({
      "settings.Service.GetRegional": () => ({
        dateFormat: "YYYY-MM-DD",
        defaultCurrency: "USD",
        numberFormat: "1,234.56",
      }),
      "settings.Service.GetBrand": () => ({ accentColor: "#5b48cc", logoSize: "small" }),
      "customers.Service.List": () => {
        throw new BackendError("query customers: disk I/O error");
      },
      "settings.Service.SaveBrand": () => {
        throw new BackendError("accent colour must be a hex like #5b48cc — pick one in Settings — Business");
      },
    });
    const user = userEvent.setup();
    renderWithProviders(<Reader />, { toaster: true });
    expect(await screen.findByText("failed")).toBeTruthy();
    await user.click(screen.getByText("save"));
    expect(await screen.findByText("Accent colour must be a hex like #5b48cc")).toBeTruthy();
    expect(screen.getByText("Pick one in Settings, Business")).toBeTruthy();
    await new Promise((r) => setTimeout(r, 100));
    expect(fake.paths().filter((p) => p === "customers.Service.List")).toHaveLength(1);
    expect(fake.paths().filter((p) => p === "settings.Service.SaveBrand")).toHaveLength(1);
  });

  it("reads the login item again when the window regains focus, and only that", async () => {
    wireWindowFocus();
    const fake = installBridge({
      "main.App.LoginItemStatus": () => ({ enabled: false, managedBy: "" }),
      "settings.Service.GetBrand": () => ({ accentColor: "#5b48cc", logoSize: "small" }),
    });
    function Both() {
      const login = useQuery(queries.loginItem());
      const brand = useQuery(queries.brand());
      return <p>{login.data && brand.data ? "ready" : "…"}</p>;
    }
    renderWithProviders(<Both />);
    expect(await screen.findByText("ready")).toBeTruthy();
    act(() => {
      window.dispatchEvent(new Event("blur"));
      window.dispatchEvent(new Event("focus"));
    });
    await waitFor(() => expect(fake.paths().filter((p) => p === "main.App.LoginItemStatus")).toHaveLength(2));
    expect(fake.paths().filter((p) => p === "settings.Service.GetBrand")).toHaveLength(1);
  });
});
