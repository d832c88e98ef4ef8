// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { dismissNotifications } from "../../lib/notify";
import { renderWithProviders } from "../../test/render";
import { EInvoicingTab } from "./EInvoicingTab";
import { installSettingsBackend, storedSettings } from "./settingsBackend.fixture";

afterEach(dismissNotifications);

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

describe("e-invoicing tab", () => {
  it("shows the business's own details where the contact is empty, and saves what is typed, trimmed", async () => {
    const company = { ...storedSettings().company, name: "Acme Ltd", phone: "+44 20 1", email: "hi@acme.test" };
    const { argsOf } = installSettingsBackend({ company });
    const user = userEvent.setup();
    renderWithProviders(<EInvoicingTab />, { toaster: true });
    await screen.findByLabelText("Default format");
    expect([field("Contact name").placeholder, field("Contact phone").placeholder]).toEqual(["Acme Ltd", "+44 20 1"]);
    expect([field("Contact email").placeholder, field("Electronic address").placeholder]).toEqual([
      "hi@acme.test",
      "hi@acme.test",
    ]);

    await user.selectOptions(screen.getByLabelText("Default format"), "XRechnung (CII)");
    await user.type(field("Contact name"), " Jo Bloggs ");
    await user.type(field("Electronic address scheme"), "em");
    await user.type(field("Electronic address"), "invoices@acme.test");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("E-invoicing settings saved")).toBeTruthy();
    expect(argsOf("settings.Service.SaveEinvoice")).toEqual([
      [
        {
          defaultFormat: "xrechnung-cii",
          contactName: "Jo Bloggs",
          contactPhone: "",
          contactEmail: "",
          endpointScheme: "EM",
          endpointId: "invoices@acme.test",
        },
      ],
    ]);
  });

  it("starts from what is stored", async () => {
    const einvoice = { ...storedSettings().einvoice, defaultFormat: "peppol", endpointScheme: "0088" };
    installSettingsBackend({ einvoice });
    renderWithProviders(<EInvoicingTab />);
    await waitFor(() => expect((screen.getByLabelText("Default format") as HTMLSelectElement).value).toBe("peppol"));
    expect(field("Electronic address scheme").value).toBe("0088");
  });
});
