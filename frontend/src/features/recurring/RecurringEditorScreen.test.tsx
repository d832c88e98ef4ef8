// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Route, Routes, useLocation } from "react-router";
import type { RecurringDetail, RecurringInput, RecurringTemplate } from "../../lib/bridge";
import { BackendError, installBridge, type Answers } from "../../test/fakeBridge";
import { customer } from "../../test/customers";
import { renderWithProviders } from "../../test/render";
import { RecurringEditorScreen } from "./RecurringEditorScreen";

const CUSTOMERS = [
  customer({ id: 1, name: "Acme Ltd", defaultCurrencyCode: "EUR", paymentTermsDays: 30 }),
  customer({ id: 2, name: "Globex", defaultCurrencyCode: "ZAR", paymentTermsDays: 7 }),
  customer({ id: 3, name: "Initech", isArchived: true }),
];

function stored(patch: Partial<RecurringTemplate> = {}): RecurringDetail {
  return {
    template: {
      id: 5,
      name: "Hosting",
      customerId: 3,
      customerName: "Initech",
      customerArchived: true,
      cadence: "weekly",
      dayOfMonth: null,
      dayOfWeek: 4,
      startDate: "2026-01-05",
      endDate: null,
      nextRunDate: "2026-05-14",
      lastRunDate: "2026-05-07",
      currencyCode: "USD",
      paymentTermsDays: 21,
      autoSend: true,
      notes: null,
      footerOverride: null,
      isPaused: false,
      catchUp: null,
      ...patch,
    },
    lines: [
      {
        id: 1,
        description: "Server",
        quantity: "3",
        unitPrice: "19.99",
        discountPercent: "10",
        taxLabel: "VAT",
        taxRatePercent: "15",
        unitCode: "C62",
        vatCategory: "",
      },
    ],
    vatExemptions: [],
  };
}

function Where() {
  return <output>{useLocation().pathname}</output>;
}

function open(route: string, overrides: Answers = {}) {
  const echo = (input: RecurringInput, id = 12): RecurringDetail => ({
    template: {
      ...stored().template,
      ...input,
      id,
      endDate: input.endDate || null,
      cadence: input.cadence as "weekly",
    },
    lines: input.lines.map((l, i) => ({ ...l, id: i + 1 })),
    vatExemptions: input.vatExemptions,
  });
  const bridge = installBridge({
    "customers.Service.List": () => CUSTOMERS,
    "settings.Service.GetRegional": () => ({
      dateFormat: "DD/MM/YYYY",
      defaultCurrency: "gbp",
      numberFormat: "1,234.56",
    }),
    "settings.Service.GetInvoiceNumberConfig": () => ({
      prefix: "INV-",
      next: 1,
      padding: 4,
      footerText: "",
      defaultPaymentDays: 45,
      paymentCode: true,
      lockOnceSent: false,
      creditNotePrefix: "CN-",
      creditNoteNext: 1,
      creditNotePadding: 4,
    }),
    "recurring.Service.Get": () => stored(),
    "recurring.Service.Create": (input) => echo(input as RecurringInput),
    "recurring.Service.Update": (id, input) => echo(input as RecurringInput, id as number),
    ...overrides,
  });
  const user = userEvent.setup();
  renderWithProviders(
    <Routes>
      <Route
        path="/recurring/:id"
        element={
          <>
            <RecurringEditorScreen />
            <Where />
          </>
        }
      />
    </Routes>,
    { route, toaster: true },
  );
  const sent = (path: string) =>
    bridge.calls.filter((c) => c.path === path).map((c) => c.args.at(-1) as RecurringInput);
  return { bridge, user, sent };
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement & HTMLSelectElement;

async function fillNew(user: ReturnType<typeof userEvent.setup>) {
  await waitFor(() => expect(field("Currency *").value).toBe("GBP"));
  await user.type(field("Name *"), "Acme retainer");
  await user.selectOptions(field("Customer *"), "Acme Ltd");
  await user.type(field("Description, line 1"), "Retainer");
}

describe("template editor, new template", () => {
  it("starts from the regional currency and the numbering's terms, then takes the customer's", async () => {
    const { user } = open("/recurring/new");
    expect(screen.getByRole("heading", { name: "New recurring template" })).toBeTruthy();
    expect(screen.getByText("Generates invoices on a schedule.")).toBeTruthy();
    await waitFor(() => expect(field("Currency *").value).toBe("GBP"));
    await waitFor(() => expect(field("Payment terms").value).toBe("45"));
    expect(field("Cadence *").value).toBe("monthly");
    expect(field("Day of month *").value).toBe("1");
    // Archived customers are not offered to a new template.
    await waitFor(() => expect(within(field("Customer *")).getAllByRole("option")).toHaveLength(3));

    await user.selectOptions(field("Customer *"), "Globex");
    expect(field("Currency *").value).toBe("ZAR");
    expect(field("Payment terms").value).toBe("7");

    await user.selectOptions(field("Payment terms"), "Net 60");
    await user.selectOptions(field("Customer *"), "Acme Ltd");
    expect(field("Currency *").value).toBe("EUR");
    expect(field("Payment terms").value).toBe("60");
  });

  it.each([
    ["weekly", "Day of week *", "Wednesday", { dayOfWeek: 3, dayOfMonth: null }],
    ["monthly", "Day of month *", "Last day of month", { dayOfWeek: null, dayOfMonth: 31 }],
    ["yearly", "Day of month *", "15th", { dayOfWeek: null, dayOfMonth: 15 }],
  ])("sends a %s template with only the anchor its cadence uses", async (cadence, anchorLabel, anchor, expected) => {
    const { user, sent } = open("/recurring/new");
    await fillNew(user);
    // Both anchors hold a value before the cadence settles.
    await user.selectOptions(field("Day of month *"), "20th");
    await user.selectOptions(field("Cadence *"), "weekly");
    await user.selectOptions(field("Day of week *"), "Friday");
    await user.selectOptions(field("Cadence *"), cadence);
    await user.selectOptions(field(anchorLabel), anchor);
    await user.click(screen.getByRole("button", { name: "Create template" }));
    await waitFor(() => expect(sent("recurring.Service.Create")).toHaveLength(1));
    const input = sent("recurring.Service.Create")[0];
    expect({ cadence: input.cadence, dayOfWeek: input.dayOfWeek, dayOfMonth: input.dayOfMonth }).toEqual({
      cadence,
      ...expected,
    });
  });

  it("sends the whole input, then opens the stored template in place of the new one", async () => {
    const { user, sent } = open("/recurring/new");
    await fillNew(user);
    await user.clear(field("Currency *"));
    await user.type(field("Currency *"), "usd");
    await user.clear(field("Quantity, line 1"));
    await user.click(screen.getByLabelText("Mark generated invoices as Sent (otherwise Draft)"));
    await user.click(screen.getByRole("button", { name: "Create template" }));
    expect(await screen.findByText('Template "Acme retainer" created')).toBeTruthy();
    expect(sent("recurring.Service.Create")[0]).toEqual({
      name: "Acme retainer",
      customerId: 1,
      cadence: "monthly",
      dayOfMonth: 1,
      dayOfWeek: null,
      startDate: expect.stringMatching(/^\d{4}-\d{2}-\d{2}$/),
      endDate: "",
      currencyCode: "USD",
      paymentTermsDays: 30,
      autoSend: true,
      notes: "",
      footerOverride: "",
      lines: [
        {
          description: "Retainer",
          quantity: "0",
          unitPrice: "0",
          discountPercent: "0",
          taxLabel: "",
          taxRatePercent: "0",
          unitCode: "C62",
          vatCategory: "",
        },
      ],
      vatExemptions: [],
    });
    await waitFor(() => expect(document.querySelector("output")!.textContent).toBe("/recurring/12"));
  });

  it("refuses to send what the checks catch and says what to fix", async () => {
    const { user, sent } = open("/recurring/new");
    await waitFor(() => expect(field("Currency *").value).toBe("GBP"));
    await user.clear(field("Currency *"));
    await user.clear(field("Start date *"));
    await user.click(screen.getByRole("button", { name: "Create template" }));
    expect(await screen.findByText("Fix line item errors before saving")).toBeTruthy();
    for (const message of [
      "A template name is required",
      "A customer is required",
      "A start date is required",
      "A currency code is required",
    ]) {
      expect(screen.getByText(message)).toBeTruthy();
    }
    expect(
      screen.getByText("Line 1: A description is required for every line item. Fix the highlighted field above."),
    ).toBeTruthy();

    await user.type(field("Start date *"), "2026-05-10");
    await user.type(field("End date"), "2026-05-09");
    expect(await screen.findByText("End date must be on or after the start date")).toBeTruthy();
    expect(sent("recurring.Service.Create")).toHaveLength(0);
  });

  it("previews the totals of one generated invoice", async () => {
    const { user } = open("/recurring/new");
    await fillNew(user);
    await user.clear(field("Quantity, line 1"));
    await user.type(field("Quantity, line 1"), "3");
    await user.clear(field("Unit price, line 1"));
    await user.type(field("Unit price, line 1"), "19.99");
    await user.clear(field("Discount %, line 1"));
    await user.type(field("Discount %, line 1"), "10");
    await user.clear(field("Tax %, line 1"));
    await user.type(field("Tax %, line 1"), "15");
    const totals = screen.getByRole("region", { name: "Totals" });
    expect(within(totals).getByText("EUR 53.97")).toBeTruthy();
    expect(within(totals).getByText("EUR 8.10")).toBeTruthy();
    expect(within(totals).getByText("Total per invoice")).toBeTruthy();
    expect(within(totals).getByText("EUR 62.07")).toBeTruthy();
    expect(within(totals).getByText("Preview. Totals are worked out as each invoice generates")).toBeTruthy();
  });
});

describe("template editor, stored template", () => {
  it("shows the stored template, its archived customer and unusual terms as they are", async () => {
    open("/recurring/5");
    expect(screen.getByText("Loading…")).toBeTruthy();
    expect(await screen.findByRole("heading", { name: "Recurring: Hosting" })).toBeTruthy();
    expect(await screen.findByText("Next run 14/05/2026")).toBeTruthy();
    await waitFor(() => expect(field("Customer *").selectedOptions[0].textContent).toBe("Initech (archived)"));
    expect(field("Day of week *").value).toBe("4");
    expect(field("Payment terms").selectedOptions[0].textContent).toBe("Net 21");
    expect(field("Currency *").value).toBe("USD");
    expect(
      (screen.getByLabelText("Mark generated invoices as Sent (otherwise Draft)") as HTMLInputElement).checked,
    ).toBe(true);
    expect(field("Description, line 1").value).toBe("Server");
  });

  it("saves, stays, and keeps the form when the backend refuses", async () => {
    let refuse = true;
    const exemptions = [{ category: "G", reasonCode: "VATEX-EU-G", reasonText: "" }];
    const { user, sent } = open("/recurring/5", {
      "recurring.Service.Get": () => {
        const detail = stored();
        return { ...detail, lines: detail.lines.map((l) => ({ ...l, vatCategory: "G" })), vatExemptions: exemptions };
      },
      "recurring.Service.Update": (id, input) => {
        if (refuse) throw new BackendError("the customer for this template no longer exists");
        return {
          ...stored({ ...(input as RecurringInput), id: id as number, endDate: null } as Partial<RecurringTemplate>),
        };
      },
    });
    await screen.findByRole("heading", { name: "Recurring: Hosting" });
    await waitFor(() => expect(field("Customer *").value).toBe("3"));
    await user.clear(field("Name *"));
    await user.type(field("Name *"), "Hosting plus");
    await user.click(screen.getByRole("button", { name: "Save changes" }));
    expect(await screen.findByText("The customer for this template no longer exists")).toBeTruthy();
    expect(field("Name *").value).toBe("Hosting plus");

    refuse = false;
    await user.click(screen.getByRole("button", { name: "Save changes" }));
    expect(await screen.findByText('Template "Hosting plus" saved')).toBeTruthy();
    const input = sent("recurring.Service.Update").at(-1)!;
    expect([input.customerId, input.dayOfWeek, input.dayOfMonth, input.paymentTermsDays]).toEqual([3, 4, null, 21]);
    expect(input.vatExemptions).toEqual(exemptions);
    expect(document.querySelector("output")!.textContent).toBe("/recurring/5");
  });
});

describe("template editor, e-invoice line fields", () => {
  it("sends a line's unit and VAT category and the reason its category needs, which the invoices it makes carry", async () => {
    const { user, sent } = open("/recurring/5");
    await screen.findByRole("heading", { name: "Recurring: Hosting" });
    expect(screen.queryByRole("region", { name: "Exemption reasons" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Unit and VAT category, line 1" }));
    await user.selectOptions(field("Unit, line 1"), "month");
    await user.selectOptions(field("VAT category, line 1"), "Intra-community supply (K)");
    await user.selectOptions(field("Reason code, Intra-community supply"), "VATEX-EU-IC");
    await user.type(field("Reason text, Intra-community supply"), "Intra-community supply of services");
    await user.click(screen.getByRole("button", { name: "Save changes" }));
    expect(await screen.findByText('Template "Hosting" saved')).toBeTruthy();
    const input = sent("recurring.Service.Update").at(-1)!;
    expect(input.lines.map((l) => [l.unitCode, l.vatCategory])).toEqual([["MON", "K"]]);
    expect(input.vatExemptions).toEqual([
      { category: "K", reasonCode: "VATEX-EU-IC", reasonText: "Intra-community supply of services" },
    ]);
  });
});
