// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { BackendError, freshBackend, installBridge } from "../../test/fakeBridge";
import { renderWithProviders } from "../../test/render";
import { SetupScreen } from "./SetupScreen";
import { NO_COMPANY_EINVOICE_FIELDS } from "../../lib/company";

const WRITES = [
  "settings.Service.SaveCompany",
  "settings.Service.SaveRegional",
  "settings.Service.SaveInvoiceNumberConfig",
  "email.Service.SaveConfig",
  "settings.Service.MarkOnboardingComplete",
];

function setup(overrides = {}) {
  const bridge = installBridge(freshBackend(overrides));
  const onClose = vi.fn();
  const user = userEvent.setup();
  renderWithProviders(<SetupScreen onClose={onClose} />, { toaster: true });
  const writes = () => bridge.paths().filter((p) => WRITES.includes(p));
  return { bridge, onClose, user, writes };
}

const field = (label: string) => screen.getByLabelText(label);
const save = () => screen.getByRole("button", { name: "Save and continue" });

describe("first-run setup", () => {
  it("refuses a blank business name without calling the backend", async () => {
    const { user, writes, onClose } = setup();
    await user.type(field("Business name *"), "   ");
    await user.click(save());
    expect(await screen.findByRole("alert")).toHaveProperty(
      "textContent",
      "Your business name appears on every invoice. Add it, or skip setup for now.",
    );
    expect(writes()).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(field("Business name *"));
  });

  it("refuses numbers that are not whole and saves nothing", async () => {
    const { user, writes } = setup();
    await user.type(field("Business name *"), "Acme");
    await user.clear(field("Next number"));
    await user.type(field("Next number"), "1.5");
    await user.click(save());
    expect(await screen.findByText("Setup could not be saved")).toBeTruthy();
    expect(screen.getByText("Next number, padding and port have to be whole numbers.")).toBeTruthy();
    expect(writes()).toEqual([]);
  });

  it("saves the groups one after another, then finishes", async () => {
    const { user, bridge, onClose, writes } = setup();
    await user.type(field("Business name *"), "  Acme Studio  ");
    await user.type(field("Email"), " hello@acme.test ");
    await user.type(field("Address"), "1 Main St{Enter}Springfield");
    const currency = field("Default currency") as HTMLInputElement;
    await user.clear(currency);
    await user.type(currency, "eur");
    expect(currency.value).toBe("EUR");
    await user.selectOptions(field("Date format"), "DD/MM/YYYY");
    await user.selectOptions(field("Number format"), "1.234,56");
    await user.clear(field("Prefix"));
    await user.type(field("Prefix"), "AS-");
    await user.clear(field("Next number"));
    await user.type(field("Next number"), "42");
    // Typed into the e-mail section, which is then closed again: not saved.
    await user.click(screen.getByRole("button", { name: /Emailing invoices/ }));
    await user.type(field("Host"), "smtp.acme.test");
    await user.click(screen.getByRole("button", { name: /Emailing invoices/ }));
    await user.click(save());

    await waitFor(() => expect(onClose).toHaveBeenCalledOnce());
    expect(writes()).toEqual([
      "settings.Service.SaveCompany",
      "settings.Service.SaveRegional",
      "settings.Service.SaveInvoiceNumberConfig",
      "settings.Service.MarkOnboardingComplete",
    ]);
    const args = (path: string) => bridge.calls.find((c) => c.path === path)!.args;
    expect(args("settings.Service.SaveCompany")).toEqual([
      {
        name: "Acme Studio",
        email: "hello@acme.test",
        address: "1 Main St\nSpringfield",
        phone: "",
        website: "",
        taxId: "",
        logoPath: "",
        paymentDetails: "",
        paymentLinkUrl: "",
        ...NO_COMPANY_EINVOICE_FIELDS,
      },
    ]);
    expect(args("settings.Service.SaveRegional")).toEqual([
      { dateFormat: "DD/MM/YYYY", defaultCurrency: "EUR", numberFormat: "1.234,56" },
    ]);
    expect(args("settings.Service.SaveInvoiceNumberConfig")).toEqual([
      {
        prefix: "AS-",
        next: 42,
        padding: 4,
        footerText: "",
        defaultPaymentDays: 14,
        paymentCode: true,
        lockOnceSent: false,
        creditNotePrefix: "CN-",
        creditNoteNext: 1,
        creditNotePadding: 4,
      },
    ]);
    expect(await screen.findByText("Setup saved")).toBeTruthy();
    expect(screen.getByText("You can change any of it in Settings.")).toBeTruthy();
  });

  it("saves the e-mail settings when the section is open with a host", async () => {
    const { user, bridge, writes } = setup({ "email.Service.SaveConfig": () => undefined });
    await user.type(field("Business name *"), "Acme");
    await user.click(screen.getByRole("button", { name: /Emailing invoices/ }));
    await user.type(field("Host"), " smtp.acme.test ");
    await user.selectOptions(field("Encryption"), "tls");
    expect((field("Port") as HTMLInputElement).value).toBe("465");
    await user.type(field("Username"), " me ");
    await user.type(field("Password"), " secret ");
    await user.click(save());
    expect(await screen.findByText("A From address is required when an SMTP host is set.")).toBeTruthy();
    expect(writes()).toEqual([]);

    await user.type(field("From email"), "billing@acme.test");
    await user.click(save());
    await waitFor(() => expect(writes()).toContain("settings.Service.MarkOnboardingComplete"));
    expect(writes().slice(-2)).toEqual(["email.Service.SaveConfig", "settings.Service.MarkOnboardingComplete"]);
    expect(bridge.calls.find((c) => c.path === "email.Service.SaveConfig")!.args).toEqual([
      {
        host: "smtp.acme.test",
        port: 465,
        username: "me",
        password: " secret ",
        encryption: "tls",
        fromName: "",
        fromEmail: "billing@acme.test",
        clearPassword: false,
      },
    ]);
  });

  it("stops at a failed write, keeps what was saved and lets the user retry", async () => {
    let refuse = true;
    const { user, writes, onClose } = setup({
      "settings.Service.SaveRegional": () => {
        if (refuse) throw new BackendError("default currency must be a 3-letter ISO code");
      },
    });
    await user.type(field("Business name *"), "Acme");
    await user.click(save());
    expect(await screen.findByText("Setup could not be saved")).toBeTruthy();
    expect(screen.getByText("Default currency must be a 3-letter ISO code")).toBeTruthy();
    expect(writes()).toEqual(["settings.Service.SaveCompany", "settings.Service.SaveRegional"]);
    expect(onClose).not.toHaveBeenCalled();
    expect(save()).toHaveProperty("disabled", false);

    refuse = false;
    await user.click(save());
    await waitFor(() => expect(onClose).toHaveBeenCalledOnce());
  });

  it("previews the first invoice number only for usable numbering", async () => {
    const { user } = setup();
    expect(screen.getByText(/Your first invoice will be numbered/).textContent).toContain("INV-0001");
    await user.clear(field("Next number"));
    await user.type(field("Next number"), "42");
    expect(screen.getByText(/Your first invoice will be numbered/).textContent).toContain("INV-0042");
    for (const padding of ["0", "11"]) {
      await user.clear(field("Padding (digits)"));
      await user.type(field("Padding (digits)"), padding);
      expect(screen.queryByText(/Your first invoice will be numbered/)).toBeNull();
    }
  });

  it("skips setup, or stays with the error when skipping fails", async () => {
    let fail = true;
    const { user, onClose, writes } = setup({
      "settings.Service.MarkOnboardingComplete": () => {
        if (fail) throw new BackendError("begin tx: database is locked");
      },
    });
    await user.click(screen.getByRole("button", { name: "Skip for now" }));
    expect(await screen.findByText("Begin tx: database is locked")).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    fail = false;
    await user.click(screen.getByRole("button", { name: "Skip for now" }));
    await waitFor(() => expect(onClose).toHaveBeenCalledOnce());
    expect(writes()).toEqual(["settings.Service.MarkOnboardingComplete", "settings.Service.MarkOnboardingComplete"]);
  });
});
