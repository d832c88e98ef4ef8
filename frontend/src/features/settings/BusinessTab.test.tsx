// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import { BackendError } from "../../test/fakeBridge";
import { dismissNotifications } from "../../lib/notify";
import { renderWithProviders } from "../../test/render";
import { BusinessTab } from "./BusinessTab";
import { installSettingsBackend, storedSettings } from "./settingsBackend.fixture";

vi.mock("./preview/pageDrawer", () => ({
  loadPageDrawer: () => Promise.resolve({ draw: () => new Promise(() => {}) }),
}));

// Notifications live in one store for the whole page: none may leak into the next test.
afterEach(dismissNotifications);

const WRITES = ["settings.Service.SaveCompany", "settings.Service.SaveBrand"];

async function open(...args: Parameters<typeof installSettingsBackend>) {
  const backend = installSettingsBackend(...args);
  const user = userEvent.setup();
  renderWithProviders(<BusinessTab />, { toaster: true });
  await screen.findByLabelText("Business name");
  const writes = () => backend.bridge.paths().filter((p) => WRITES.includes(p));
  return { ...backend, user, writes };
}

const save = (user: UserEvent) => user.click(screen.getByRole("button", { name: "Save" }));
const accent = () => screen.getByLabelText("Accent colour") as HTMLInputElement;

describe("business tab", () => {
  it.each([
    ["nothing in the brand", async () => {}, ["settings.Service.SaveCompany"], undefined],
    [
      "the accent colour",
      async (user: UserEvent) => {
        await user.clear(accent());
        await user.type(accent(), "#1A2B3C");
      },
      WRITES,
      { accentColor: "#1a2b3c", logoSize: "small" },
    ],
    [
      "the logo size",
      (user: UserEvent) => user.click(screen.getByRole("button", { name: "Large" })),
      WRITES,
      { accentColor: "#5b48cc", logoSize: "large" },
    ],
  ])("saves the business details, and the brand only when it changed: %s", async (_, edit, expected, brand) => {
    const { user, writes, argsOf, count } = await open();
    await user.type(screen.getByLabelText("Business name"), "Acme Studio ");
    await edit(user);
    await save(user);
    expect(await screen.findByText("Business details saved")).toBeTruthy();
    await waitFor(() => expect(writes()).toEqual(expected));
    expect(argsOf("settings.Service.SaveCompany")[0][0]).toMatchObject({ name: "Acme Studio " });
    if (brand) {
      expect(argsOf("settings.Service.SaveBrand")[0][0]).toEqual(brand);
      expect(await screen.findByText("Brand settings saved")).toBeTruthy();
    }
    // The saved groups are read again.
    await waitFor(() => expect(count("settings.Service.GetCompany")).toBe(2));
  });

  it("skips the brand when the business details are refused, and keeps what was typed", async () => {
    const { user, writes } = await open(
      {},
      {
        "settings.Service.SaveCompany": () =>
          Promise.reject(new BackendError("payment link must be a full URL starting with https://")),
      },
    );
    await user.type(screen.getByLabelText("Pay Now link"), "ftp://pay.acme.test");
    await user.click(screen.getByRole("button", { name: "Medium" }));
    await save(user);
    expect(await screen.findByText("Payment link must be a full URL starting with https://")).toBeTruthy();
    expect(writes()).toEqual(["settings.Service.SaveCompany"]);
    expect((screen.getByLabelText("Pay Now link") as HTMLInputElement).value).toBe("ftp://pay.acme.test");
    expect(screen.getByRole("button", { name: "Medium" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("keeps the structured address and bank account closed until asked for, and saves what is typed there", async () => {
    const { user, argsOf } = await open();
    expect(screen.queryByLabelText("Street")).toBeNull();
    expect(screen.queryByLabelText("IBAN")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Structured address and VAT ID" }));
    await user.type(screen.getByLabelText("Street"), "Hauptstraße 5");
    await user.type(screen.getByLabelText("Country"), "de");
    await user.type(screen.getByLabelText("VAT ID"), "DE123456789");
    await user.click(screen.getByRole("button", { name: "Bank account" }));
    await user.type(screen.getByLabelText("IBAN"), "DE89370400440532013000");
    await user.type(screen.getByLabelText("BIC"), "COBADEFFXXX");
    await save(user);
    await waitFor(() => expect(argsOf("settings.Service.SaveCompany")).toHaveLength(1));
    expect(argsOf("settings.Service.SaveCompany")[0][0]).toMatchObject({
      addressStreet: "Hauptstraße 5",
      addressCountry: "DE",
      vatId: "DE123456789",
      bankIban: "DE89370400440532013000",
      bankBic: "COBADEFFXXX",
      bankAccountHolder: "",
    });
  });

  it("opens the structured address and bank account when they are stored, and saves them as they were", async () => {
    const kept = {
      addressStreet: "1 Quay Street",
      addressCity: "Bristol",
      addressCountry: "GB",
      vatId: "GB123456789",
      bankIban: "GB29NWBK60161331926819",
      bankAccountHolder: "Acme Ltd",
    };
    const { user, argsOf } = await open({ company: { ...storedSettings().company, name: "Acme", ...kept } });
    expect((screen.getByLabelText("City") as HTMLInputElement).value).toBe("Bristol");
    expect((screen.getByLabelText("Account holder") as HTMLInputElement).value).toBe("Acme Ltd");
    await user.type(screen.getByLabelText("Business name"), " Studio");
    await save(user);
    await waitFor(() => expect(argsOf("settings.Service.SaveCompany")).toHaveLength(1));
    expect(argsOf("settings.Service.SaveCompany")[0][0]).toMatchObject({ name: "Acme Studio", ...kept });
  });

  it("shows the stored brand and a chosen logo, which Clear removes again", async () => {
    let picked = "";
    const { user, argsOf } = await open(
      { brand: { accentColor: "#ff0000", logoSize: "large" } },
      { "main.App.PickLogoImage": () => picked },
    );
    await waitFor(() => expect(accent().value).toBe("#ff0000"));
    expect(screen.getByRole("button", { name: "Large" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText("Applies once you choose a logo.")).toBeTruthy();

    // A cancelled picker changes nothing.
    await user.click(screen.getByRole("button", { name: "Choose image…" }));
    expect(screen.getByText("No logo selected")).toBeTruthy();

    picked = "/home/me/logo.png";
    await user.click(screen.getByRole("button", { name: "Choose image…" }));
    expect(await screen.findByText("/home/me/logo.png")).toBeTruthy();
    expect(screen.getByText("Logo set")).toBeTruthy();
    expect(screen.getByText("How large your logo prints. The preview below updates as you choose.")).toBeTruthy();
    await save(user);
    await waitFor(() => expect(argsOf("settings.Service.SaveCompany")).toHaveLength(1));
    expect(argsOf("settings.Service.SaveCompany")[0][0]).toMatchObject({ logoPath: "/home/me/logo.png" });

    await user.click(screen.getByRole("button", { name: "Clear" }));
    expect(screen.getByText("No logo selected")).toBeTruthy();
    await save(user);
    await waitFor(() => expect(argsOf("settings.Service.SaveCompany")).toHaveLength(2));
    expect(argsOf("settings.Service.SaveCompany")[1][0]).toMatchObject({ logoPath: "" });
    // The stored brand was not changed, so it is not written.
    expect(argsOf("settings.Service.SaveBrand")).toHaveLength(0);
  });

  it("opens with the default brand when the brand cannot be read, and makes no preview", async () => {
    const { user, writes, count } = await open(
      {},
      { "settings.Service.GetBrand": () => Promise.reject(new BackendError("read setting")) },
    );
    expect(accent().value).toBe("#5b48cc");
    expect(screen.getByRole("button", { name: "Small" }).getAttribute("aria-pressed")).toBe("true");
    await save(user);
    await waitFor(() => expect(writes()).toEqual(["settings.Service.SaveCompany"]));
    await new Promise((settle) => setTimeout(settle, 400));
    expect(count("main.App.PreviewInvoicePDF")).toBe(0);
  });

  it("previews what is on the form, not what is stored", async () => {
    const { user, argsOf } = await open({}, { "main.App.PreviewInvoicePDF": () => btoa("%PDF") });
    await user.type(screen.getByLabelText("Business name"), "Acme");
    await user.click(screen.getByRole("button", { name: "Medium" }));
    await waitFor(() =>
      expect(argsOf("main.App.PreviewInvoicePDF").at(-1)?.[0]).toMatchObject({
        company: { name: "Acme" },
        accentColor: "#5b48cc",
        logoSize: "medium",
      }),
    );
  });

  it("fills the form with the stored business details", async () => {
    const company = { ...storedSettings().company, name: "Acme", address: "1 Main St", taxId: "VAT-1" };
    await open({ company });
    expect((screen.getByLabelText("Business name") as HTMLInputElement).value).toBe("Acme");
    expect((screen.getByLabelText("Address") as HTMLTextAreaElement).value).toBe("1 Main St");
    expect((screen.getByLabelText("Tax ID / VAT number") as HTMLInputElement).value).toBe("VAT-1");
  });
});
