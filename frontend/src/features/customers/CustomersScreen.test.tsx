// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { Customer, CustomerFilter, CustomerInput, RegionalSettings } from "../../lib/bridge";
import { BackendError, freshBackend, installBridge, type Answers } from "../../test/fakeBridge";
import { sizeListBoxes } from "../../test/layout";
import { renderWithProviders } from "../../test/render";
import { CustomersScreen } from "./CustomersScreen";
import { einvoiceFieldsOf, NO_EINVOICE_FIELDS } from "./customerForm";

const HAS_INVOICES =
  "this customer has invoices or recurring templates — archive the customer instead, or delete those first";

function customer(id: number, name: string, patch: Partial<Customer> = {}): Customer {
  return {
    id,
    code: null,
    name,
    email: null,
    phone: null,
    billingAddress: null,
    defaultCurrencyCode: "USD",
    paymentTermsDays: 0,
    notes: null,
    isArchived: false,
    ...NO_EINVOICE_FIELDS,
    ...patch,
  };
}

/** An in-memory customer table behind the customer operations, like the backend's. */
function backend(rows: Customer[], overrides: Answers = {}) {
  let nextId = 100;
  const stored = (input: CustomerInput) => ({
    code: input.code || null,
    name: input.name,
    email: input.email || null,
    phone: input.phone || null,
    billingAddress: input.billingAddress || null,
    defaultCurrencyCode: input.defaultCurrencyCode,
    paymentTermsDays: input.paymentTermsDays,
    notes: input.notes || null,
    ...einvoiceFieldsOf(input),
  });
  const find = (id: unknown) => {
    const row = rows.find((r) => r.id === id);
    if (!row) throw new BackendError("customer not found");
    return row;
  };
  const regional: RegionalSettings = { dateFormat: "YYYY-MM-DD", defaultCurrency: "EUR", numberFormat: "1,234.56" };
  const bridge = installBridge(
    freshBackend({
      "settings.Service.GetRegional": () => regional,
      "customers.Service.List": (filter) => {
        const { search, includeArchived } = filter as CustomerFilter;
        const word = search.trim().toLowerCase();
        return rows
          .filter((r) => includeArchived || !r.isArchived)
          .filter((r) => word === "" || [r.name, r.code, r.email].some((t) => t?.toLowerCase().includes(word)));
      },
      "customers.Service.Create": (input) => {
        const row = { id: nextId++, isArchived: false, ...stored(input as CustomerInput) };
        rows = [...rows, row];
        return row;
      },
      "customers.Service.Update": (id, input) => {
        const row = { ...find(id), ...stored(input as CustomerInput) };
        rows = rows.map((r) => (r.id === id ? row : r));
        return row;
      },
      "customers.Service.SetArchived": (id, archived) => {
        const row = { ...find(id), isArchived: archived as boolean };
        rows = rows.map((r) => (r.id === id ? row : r));
        return row;
      },
      "customers.Service.Delete": (id) => {
        find(id);
        rows = rows.filter((r) => r.id !== id);
      },
      ...overrides,
    }),
  );
  const argsOf = (path: string) => bridge.calls.filter((c) => c.path === path).map((c) => c.args);
  return { bridge, argsOf, rows: () => rows };
}

beforeEach(() => sizeListBoxes(["customer-list"]));
afterEach(() => vi.restoreAllMocks());

function show() {
  const user = userEvent.setup();
  renderWithProviders(<CustomersScreen />, { toaster: true });
  return user;
}

const row = (name: string) => screen.getByText(name).closest("tr")!;
const dialog = () => screen.getByRole("dialog");
const inDialog = (label: string) => within(dialog()).getByLabelText(label) as HTMLInputElement;

async function openMenu(user: ReturnType<typeof userEvent.setup>, name: string) {
  // The menu button names its row, so it is found by name alone.
  await user.click(screen.getByRole("button", { name: `Actions for ${name}` }));
  return screen.findByRole("menu");
}

describe("customer list", () => {
  it("lists customers with their columns and counts them", async () => {
    backend([
      customer(1, "Acme Corp", {
        code: "ACME-001",
        email: "ap@acme.test",
        paymentTermsDays: 30,
        defaultCurrencyCode: "EUR",
      }),
      customer(2, "Bolt Ltd"),
    ]);
    show();
    await screen.findByText("Acme Corp");
    expect(
      within(row("Acme Corp"))
        .getAllByRole("cell")
        .map((c) => c.textContent),
    ).toEqual(["Acme Corp", "ACME-001", "ap@acme.test", "EUR", "Net 30", ""]);
    expect(
      within(row("Bolt Ltd"))
        .getAllByRole("cell")
        .map((c) => c.textContent)
        .slice(1, 5),
    ).toEqual(["—", "—", "USD", "Due now"]);
    expect(screen.getByText("2 customers")).toBeTruthy();
  });

  it("sends the search as typed and the archive choice, and tags archived customers", async () => {
    const { argsOf } = backend([customer(1, "Acme Corp"), customer(2, "Old Co", { isArchived: true })]);
    const user = show();
    await screen.findByText("1 customer");
    expect(screen.queryByText("Old Co")).toBeNull();

    await user.click(screen.getByLabelText("Show archived"));
    await screen.findByText("Old Co");
    expect(within(row("Old Co")).getByText("archived")).toBeTruthy();
    expect(within(row("Acme Corp")).queryByText("archived")).toBeNull();

    await user.type(screen.getByRole("searchbox", { name: "Search name, code, email…" }), "Old ");
    await waitFor(() => expect(screen.queryByText("Acme Corp")).toBeNull());
    expect(argsOf("customers.Service.ListPage").at(-1)).toEqual([{ search: "Old ", includeArchived: true }, 0, 100]);
  });

  it.each([
    ["without a search", "", ["No customers yet.", "Add a customer to start invoicing."]],
    ["with a search", "zzz", ["No matches."]],
  ])("tells an empty list apart %s", async (_, search, texts) => {
    backend(search ? [customer(1, "Acme Corp")] : []);
    const user = show();
    if (search) {
      await screen.findByText("Acme Corp");
      await user.type(screen.getByRole("searchbox"), search);
    }
    for (const text of texts) expect(await screen.findByText(text)).toBeTruthy();
    // The empty list offers a second "New customer" only when there are no customers at all.
    expect(screen.getAllByRole("button", { name: "New customer" })).toHaveLength(search ? 1 : 2);
  });

  it("shows a failed read inline", async () => {
    backend([], {
      "customers.Service.List": () => Promise.reject(new BackendError("query customers: disk I/O error")),
    });
    show();
    expect((await screen.findByRole("alert")).textContent).toBe("Query customers: disk I/O error");
  });
});

describe("customer list reading pages", () => {
  const many = (n: number) =>
    Array.from({ length: n }, (_, i) => customer(i + 1, `Customer ${String(i + 1).padStart(4, "0")}`));
  const offsets = (argsOf: (path: string) => unknown[][]) => argsOf("customers.Service.ListPage").map((a) => a[1]);
  const scrollTo = (row: number) => {
    const box = screen.getByTestId("customer-list");
    box.scrollTop = 44 * row;
    fireEvent.scroll(box);
  };

  it("counts every customer from the first page and reads the rest as it comes into view", async () => {
    const { argsOf, bridge } = backend(many(2000));
    show();
    expect(await screen.findByText("2000 customers")).toBeTruthy();
    expect(screen.getByText("Customer 0001")).toBeTruthy();
    expect(screen.queryByText("Customer 0101")).toBeNull();
    expect(screen.getByRole("table").getAttribute("aria-rowcount")).toBe("2001");
    expect(offsets(argsOf)).toEqual([0]);

    scrollTo(1500);
    expect(await screen.findByText("Customer 1501")).toBeTruthy();
    expect([...new Set(offsets(argsOf))].sort((a, b) => (a as number) - (b as number))).toEqual([0, 1400, 1500]);
    expect(bridge.paths()).not.toContain("customers.Service.List");
  });

  it("refreshes the rows in view and the count after archiving a customer far down the list", async () => {
    const { argsOf } = backend(many(2000));
    const user = show();
    await screen.findByText("2000 customers");
    scrollTo(1500);
    await screen.findByText("Customer 1501");

    await user.click(within(await openMenu(user, "Customer 1501")).getByRole("menuitem", { name: "Archive" }));
    expect(await screen.findByText("1999 customers")).toBeTruthy();
    await waitFor(() => expect(screen.queryByText("Customer 1501")).toBeNull());
    // The rows below moved up into its place.
    expect(row("Customer 1502").dataset.index).toBe("1500");
    expect(argsOf("customers.Service.SetArchived")).toEqual([[1501, true]]);
  });
});

describe("customer dialog", () => {
  it("creates a customer with trimmed texts and the currency upper-cased", async () => {
    const { argsOf } = backend([]);
    const user = show();
    await screen.findByText("No customers yet.");
    await user.click(screen.getAllByRole("button", { name: "New customer" })[0]);
    await screen.findByRole("dialog");
    expect(within(dialog()).getByText("Required fields are marked with an asterisk.")).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(inDialog("Name *")));
    // The regional default currency, not the fallback.
    await waitFor(() => expect(inDialog("Default currency *").value).toBe("EUR"));

    await user.type(inDialog("Name *"), "  Acme Corp  ");
    await user.type(inDialog("Code"), " ACME-001 ");
    await user.type(inDialog("Email"), " ap@acme.test ");
    await user.type(inDialog("Billing address"), "1 Acme Plaza{Enter}Springfield ");
    await user.clear(inDialog("Default currency *"));
    await user.type(inDialog("Default currency *"), "zar");
    expect(inDialog("Default currency *").value).toBe("ZAR");
    await user.selectOptions(inDialog("Payment terms *"), "Net 14");
    await user.click(within(dialog()).getByRole("button", { name: "Create customer" }));

    expect(await screen.findByText('Customer "Acme Corp" created')).toBeTruthy();
    expect(argsOf("customers.Service.Create")).toEqual([
      [
        {
          name: "Acme Corp",
          code: "ACME-001",
          email: "ap@acme.test",
          phone: "",
          billingAddress: "1 Acme Plaza\nSpringfield",
          defaultCurrencyCode: "ZAR",
          paymentTermsDays: 14,
          notes: "",
          ...NO_EINVOICE_FIELDS,
        },
      ],
    ]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await screen.findByText("1 customer")).toBeTruthy();
    expect(row("Acme Corp")).toBeTruthy();
  });

  it("sends the structured address and e-invoice details, codes in capitals, and opens them when stored", async () => {
    const { argsOf } = backend([]);
    const user = show();
    await screen.findByText("No customers yet.");
    await user.click(screen.getAllByRole("button", { name: "New customer" })[0]);
    await screen.findByRole("dialog");
    expect(within(dialog()).queryByLabelText("Street")).toBeNull();
    await user.type(inDialog("Name *"), "Stadt Musterhausen");
    await user.click(within(dialog()).getByRole("button", { name: "Address and e-invoicing" }));
    await user.type(inDialog("Street"), "Rathausplatz 1 ");
    await user.type(inDialog("Postcode"), "12345");
    await user.type(inDialog("City"), "Musterhausen");
    await user.type(inDialog("Country"), "de");
    await user.type(inDialog("VAT ID"), "DE123456789");
    await user.type(inDialog("Buyer reference"), "04011000-12345-34");
    await user.type(inDialog("Electronic address scheme"), "0204");
    await user.type(inDialog("Electronic address"), "04011000-12345-34");
    await user.selectOptions(inDialog("Preferred e-invoice format"), "XRechnung (UBL)");
    await user.click(within(dialog()).getByRole("button", { name: "Create customer" }));

    expect(await screen.findByText('Customer "Stadt Musterhausen" created')).toBeTruthy();
    const [sent] = argsOf("customers.Service.Create")[0] as [CustomerInput];
    expect(einvoiceFieldsOf(sent)).toEqual({
      addressStreet: "Rathausplatz 1",
      addressLine2: "",
      addressPostcode: "12345",
      addressCity: "Musterhausen",
      addressSubdivision: "",
      addressCountry: "DE",
      vatId: "DE123456789",
      buyerReference: "04011000-12345-34",
      endpointScheme: "0204",
      endpointId: "04011000-12345-34",
      einvoiceFormat: "xrechnung-ubl",
    });

    await user.click(await screen.findByText("Stadt Musterhausen"));
    await screen.findByRole("dialog");
    expect(inDialog("City").value).toBe("Musterhausen");
    expect(inDialog("Preferred e-invoice format").value).toBe("xrechnung-ubl");
  });

  it("checks a field when it loses focus", async () => {
    backend([]);
    const user = show();
    await screen.findByText("No customers yet.");
    await user.click(screen.getAllByRole("button", { name: "New customer" })[0]);
    await screen.findByRole("dialog");
    await user.click(inDialog("Name *"));
    await user.paste("n".repeat(201));
    expect(within(dialog()).queryByRole("alert")).toBeNull();
    await user.tab();
    expect((await within(dialog()).findByRole("alert")).textContent).toBe("Name must be 200 characters or fewer");
  });

  it("refuses a submit with errors and names the first one in field order", async () => {
    const { argsOf } = backend([]);
    const user = show();
    await screen.findByText("No customers yet.");
    await user.click(screen.getAllByRole("button", { name: "New customer" })[0]);
    await screen.findByRole("dialog");
    await user.type(inDialog("Email"), "ap@");
    await user.clear(inDialog("Default currency *"));
    await user.type(inDialog("Default currency *"), "US");
    await user.click(within(dialog()).getByRole("button", { name: "Create customer" }));

    expect(await screen.findByText("Fix the highlighted fields before saving")).toBeTruthy();
    // Name comes before e-mail and currency.
    expect(screen.getAllByText("Name is required")).toHaveLength(2);
    expect(
      within(dialog())
        .getAllByRole("alert")
        .map((a) => a.textContent),
    ).toEqual(["Name is required", "Enter a valid email address", "Use a 3-letter ISO code (e.g. USD, EUR, ZAR)"]);
    expect(argsOf("customers.Service.Create")).toEqual([]);
    expect(dialog()).toBeTruthy();
  });

  it("keeps the currency the user typed when the regional settings arrive late", async () => {
    let arrive: (r: RegionalSettings) => void = () => undefined;
    backend([], {
      "settings.Service.GetRegional": () => new Promise<RegionalSettings>((resolve) => (arrive = resolve)),
    });
    const user = show();
    await screen.findByText("No customers yet.");
    await user.click(screen.getAllByRole("button", { name: "New customer" })[0]);
    await screen.findByRole("dialog");
    expect(inDialog("Default currency *").value).toBe("USD");
    await user.clear(inDialog("Default currency *"));
    await user.type(inDialog("Default currency *"), "gbp");
    arrive({ dateFormat: "YYYY-MM-DD", defaultCurrency: "EUR", numberFormat: "1,234.56" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeTruthy());
    await new Promise((r) => setTimeout(r, 50));
    expect(inDialog("Default currency *").value).toBe("GBP");
  });

  it("takes the regional currency when it arrives before the user touched it", async () => {
    let arrive: (r: RegionalSettings) => void = () => undefined;
    backend([], {
      "settings.Service.GetRegional": () => new Promise<RegionalSettings>((resolve) => (arrive = resolve)),
    });
    const user = show();
    await screen.findByText("No customers yet.");
    await user.click(screen.getAllByRole("button", { name: "New customer" })[0]);
    await screen.findByRole("dialog");
    expect(inDialog("Default currency *").value).toBe("USD");
    arrive({ dateFormat: "YYYY-MM-DD", defaultCurrency: "NZD", numberFormat: "1,234.56" });
    await waitFor(() => expect(inDialog("Default currency *").value).toBe("NZD"));
  });

  it("edits a customer opened by clicking its row and sends its id", async () => {
    const { argsOf } = backend([
      customer(7, "Acme Corp", {
        code: "ACME-001",
        email: null,
        paymentTermsDays: 30,
        defaultCurrencyCode: "GBP",
        addressCity: "Berlin",
        vatId: "DE123456789",
      }),
    ]);
    const user = show();
    await user.click(await screen.findByText("ACME-001"));
    await screen.findByRole("dialog");
    expect(within(dialog()).getByRole("heading", { name: "Edit Acme Corp" })).toBeTruthy();
    expect(within(dialog()).getByText("Update the details below.")).toBeTruthy();
    expect(inDialog("Code").value).toBe("ACME-001");
    expect(inDialog("Email").value).toBe("");
    expect(inDialog("Default currency *").value).toBe("GBP");
    expect(inDialog("Payment terms *").value).toBe("30");

    await user.clear(inDialog("Name *"));
    await user.type(inDialog("Name *"), "Acme Group{Enter}");
    expect(await screen.findByText('Customer "Acme Group" updated')).toBeTruthy();
    expect(argsOf("customers.Service.Update")).toEqual([
      [
        7,
        {
          name: "Acme Group",
          code: "ACME-001",
          email: "",
          phone: "",
          billingAddress: "",
          defaultCurrencyCode: "GBP",
          paymentTermsDays: 30,
          notes: "",
          // Kept as stored, under the closed e-invoicing block.
          ...NO_EINVOICE_FIELDS,
          addressCity: "Berlin",
          vatId: "DE123456789",
        },
      ],
    ]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await screen.findByText("Acme Group")).toBeTruthy();
  });

  it("keeps stored payment terms that are not among the choices", async () => {
    const { argsOf } = backend([customer(7, "Acme Corp", { paymentTermsDays: 21 })]);
    const user = show();
    await user.click(await screen.findByText("Acme Corp"));
    expect(inDialog("Payment terms *").value).toBe("21");
    await user.click(within(dialog()).getByRole("button", { name: "Save changes" }));
    await screen.findByText('Customer "Acme Corp" updated');
    expect((argsOf("customers.Service.Update")[0][1] as CustomerInput).paymentTermsDays).toBe(21);
  });

  it("stays open with the values typed when the backend refuses the save", async () => {
    backend([], {
      "customers.Service.Create": () => Promise.reject(new BackendError("a customer with that code already exists")),
    });
    const user = show();
    await screen.findByText("No customers yet.");
    await user.click(screen.getAllByRole("button", { name: "New customer" })[0]);
    await screen.findByRole("dialog");
    await user.type(inDialog("Name *"), "Acme Corp");
    await user.type(inDialog("Code"), "ACME-001");
    await user.click(within(dialog()).getByRole("button", { name: "Create customer" }));
    expect(await screen.findByText("A customer with that code already exists")).toBeTruthy();
    expect(inDialog("Name *").value).toBe("Acme Corp");
    expect(inDialog("Code").value).toBe("ACME-001");
    expect(within(dialog()).getByRole("button", { name: "Create customer" })).toHaveProperty("disabled", false);
  });

  it("shows Saving… and cannot be closed while the save runs", async () => {
    let finish: () => void = () => undefined;
    backend([], {
      "customers.Service.Create": (input) =>
        new Promise((resolve) => (finish = () => resolve({ id: 1, isArchived: false, ...input }))),
    });
    const user = show();
    await screen.findByText("No customers yet.");
    await user.click(screen.getAllByRole("button", { name: "New customer" })[0]);
    await screen.findByRole("dialog");
    await user.type(inDialog("Name *"), "Acme Corp{Enter}");
    const saving = await within(dialog()).findByRole("button", { name: "Saving…" });
    expect(saving).toHaveProperty("disabled", true);
    expect(within(dialog()).getByRole("button", { name: "Cancel" })).toHaveProperty("disabled", true);
    await user.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeTruthy();
    finish();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });
});

describe("customer actions", () => {
  it("archives and restores, worded by the flag the backend returns", async () => {
    const { argsOf } = backend([customer(1, "Acme Corp"), customer(2, "Old Co", { isArchived: true })]);
    const user = show();
    await screen.findByText("Acme Corp");
    await user.click(screen.getByLabelText("Show archived"));
    await screen.findByText("Old Co");

    await user.click(within(await openMenu(user, "Acme Corp")).getByRole("menuitem", { name: "Archive" }));
    expect(await screen.findByText('"Acme Corp" archived')).toBeTruthy();
    await waitFor(() => expect(within(row("Acme Corp")).queryByText("archived")).toBeTruthy());

    await user.click(within(await openMenu(user, "Old Co")).getByRole("menuitem", { name: "Restore" }));
    expect(await screen.findByText('"Old Co" restored')).toBeTruthy();
    expect(argsOf("customers.Service.SetArchived")).toEqual([
      [1, true],
      [2, false],
    ]);
    // Neither opened the edit dialog.
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("opens the edit dialog from the menu", async () => {
    backend([customer(1, "Acme Corp")]);
    const user = show();
    await screen.findByText("Acme Corp");
    await user.click(within(await openMenu(user, "Acme Corp")).getByRole("menuitem", { name: "Edit" }));
    expect(await screen.findByRole("heading", { name: "Edit Acme Corp" })).toBeTruthy();
  });

  it("deletes only after confirmation", async () => {
    const { argsOf } = backend([customer(1, "Acme Corp"), customer(2, "Bolt Ltd")]);
    const user = show();
    await screen.findByText("Acme Corp");

    await user.click(within(await openMenu(user, "Acme Corp")).getByRole("menuitem", { name: "Delete" }));
    const ask = await screen.findByRole("alertdialog", { name: "Delete Acme Corp?" });
    expect(ask.textContent).toContain(
      "This cannot be undone. If they have invoices, archive them instead. That keeps the history and pauses their recurring templates.",
    );
    await user.click(within(ask).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(argsOf("customers.Service.Delete")).toEqual([]);

    await user.click(within(await openMenu(user, "Acme Corp")).getByRole("menuitem", { name: "Delete" }));
    await user.click(await screen.findByRole("button", { name: "Delete customer" }));
    expect(await screen.findByText("Customer deleted")).toBeTruthy();
    await waitFor(() => expect(screen.queryByText("Acme Corp")).toBeNull());
    expect(argsOf("customers.Service.Delete")).toEqual([[1]]);
    expect(screen.getByText("1 customer")).toBeTruthy();
  });

  it("shows the backend's refusal to delete a customer with invoices and keeps the row", async () => {
    backend([customer(1, "Acme Corp")], {
      "customers.Service.Delete": () => Promise.reject(new BackendError(HAS_INVOICES)),
    });
    const user = show();
    await screen.findByText("Acme Corp");
    await user.click(within(await openMenu(user, "Acme Corp")).getByRole("menuitem", { name: "Delete" }));
    await user.click(await screen.findByRole("button", { name: "Delete customer" }));

    expect(await screen.findByText("This customer has invoices or recurring templates")).toBeTruthy();
    expect(screen.getByText("Archive the customer instead, or delete those first")).toBeTruthy();
    expect(row("Acme Corp")).toBeTruthy();
    expect(screen.getByText("1 customer")).toBeTruthy();
  });

  it("opens a row from the keyboard", async () => {
    backend([customer(1, "Acme Corp")]);
    show();
    await screen.findByText("Acme Corp");
    fireEvent.keyDown(row("Acme Corp"), { key: "Enter" });
    expect(await screen.findByRole("heading", { name: "Edit Acme Corp" })).toBeTruthy();
  });
});
