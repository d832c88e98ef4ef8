import { describe, expect, it } from "vitest";
import { customerSchema, formValues, NO_EINVOICE_FIELDS, type CustomerFormValues } from "./customerForm";

const valid: CustomerFormValues = formValues(null, "USD");
valid.name = "Acme Corp";

function firstError(patch: Partial<CustomerFormValues>): string | undefined {
  const result = customerSchema.safeParse({ ...valid, ...patch });
  return result.success ? undefined : result.error.issues[0].message;
}

// A letter outside the basic plane: two UTF-16 units, one character.
const wide = "𝒜";

describe("customer dialog checks", () => {
  it.each<[string, Partial<CustomerFormValues>, string | undefined]>([
    ["a blank name", { name: "   " }, "Name is required"],
    ["a name of 200 characters", { name: "n".repeat(200) }, undefined],
    ["a name of 201 characters", { name: "n".repeat(201) }, "Name must be 200 characters or fewer"],
    ["200 wide letters, counted as characters", { name: wide.repeat(200) }, undefined],
    ["201 wide letters", { name: wide.repeat(201) }, "Name must be 200 characters or fewer"],
    ["a name of 200 characters inside spaces", { name: `  ${"n".repeat(200)}  ` }, undefined],
    ["a code of 50 characters", { code: "C".repeat(50) }, undefined],
    ["a code of 51 characters", { code: "C".repeat(51) }, "Code is too long"],
    ["an e-mail address", { email: " ann@example.com " }, undefined],
    ["an e-mail without a domain", { email: "ann@" }, "Enter a valid email address"],
    ["an e-mail without an at sign", { email: "ann.example.com" }, "Enter a valid email address"],
    ["an e-mail over 200 characters", { email: `${"a".repeat(190)}@example.com` }, "Enter a valid email address"],
    ["a phone over 50 characters", { phone: "1".repeat(51) }, "Phone must be 50 characters or fewer"],
    [
      "a billing address over 2000",
      { billingAddress: "a".repeat(2001) },
      "Billing address must be 2,000 characters or fewer",
    ],
    ["notes over 5000", { notes: "a".repeat(5001) }, "Notes must be 5,000 characters or fewer"],
    ["a two-letter currency", { defaultCurrencyCode: "US" }, "Use a 3-letter ISO code (e.g. USD, EUR, ZAR)"],
    ["a four-letter currency", { defaultCurrencyCode: "EURO" }, "Use a 3-letter ISO code (e.g. USD, EUR, ZAR)"],
    ["a blank currency", { defaultCurrencyCode: "  " }, "Use a 3-letter ISO code (e.g. USD, EUR, ZAR)"],
    ["payment terms 0", { paymentTermsDays: "0" }, undefined],
    ["payment terms 365", { paymentTermsDays: "365" }, undefined],
    ["payment terms 366", { paymentTermsDays: "366" }, "365 days maximum"],
    ["payment terms 400", { paymentTermsDays: "400" }, "365 days maximum"],
    ["negative payment terms", { paymentTermsDays: "-1" }, "Cannot be negative"],
    ["fractional payment terms", { paymentTermsDays: "1.5" }, "Whole days only"],
    ["payment terms that are no number", { paymentTermsDays: "soon" }, "Enter a number"],
    ["empty payment terms", { paymentTermsDays: "" }, "Enter a number"],
    ["a country code", { addressCountry: " de " }, undefined],
    ["a country name", { addressCountry: "Germany" }, "Use a 2-letter country code (e.g. DE, FR)"],
    ["the e-mail scheme in small letters", { endpointScheme: "em" }, undefined],
    ["a Peppol scheme code", { endpointScheme: "0088" }, undefined],
    [
      "a scheme of three digits",
      { endpointScheme: "088" },
      "Use EM for e-mail or a four-digit scheme code (e.g. 0088)",
    ],
    ["a known e-invoice format", { einvoiceFormat: "peppol" }, undefined],
    ["an unknown e-invoice format", { einvoiceFormat: "edifact" }, "Choose an e-invoice format from the list"],
  ])("%s → %s", (_, patch, message) => {
    expect(firstError(patch)).toBe(message);
  });

  it("sends trimmed texts, an upper-cased currency and terms as a number", () => {
    const result = customerSchema.parse({
      name: "  Acme Corp ",
      code: " ACME-001 ",
      email: " ann@example.com ",
      phone: " +1 555 0100 ",
      billingAddress: "\n1 Acme Plaza\nSpringfield \n",
      defaultCurrencyCode: " eur ",
      paymentTermsDays: "30",
      notes: "  pays late ",
      ...NO_EINVOICE_FIELDS,
    });
    expect(result).toEqual({
      name: "Acme Corp",
      code: "ACME-001",
      email: "ann@example.com",
      phone: "+1 555 0100",
      billingAddress: "1 Acme Plaza\nSpringfield",
      defaultCurrencyCode: "EUR",
      paymentTermsDays: 30,
      notes: "pays late",
      ...NO_EINVOICE_FIELDS,
    });
  });

  it("fills an existing customer's fields, absent texts as empty", () => {
    expect(
      formValues(
        {
          id: 7,
          code: null,
          name: "Acme",
          email: null,
          phone: "1",
          billingAddress: null,
          defaultCurrencyCode: "GBP",
          paymentTermsDays: 21,
          notes: null,
          isArchived: true,
          ...NO_EINVOICE_FIELDS,
        },
        "USD",
      ),
    ).toEqual({
      name: "Acme",
      code: "",
      email: "",
      phone: "1",
      billingAddress: "",
      defaultCurrencyCode: "GBP",
      paymentTermsDays: "21",
      notes: "",
      ...NO_EINVOICE_FIELDS,
    });
  });

  it("keeps the e-invoice fields the dialog does not show, so saving an edit leaves them as stored", () => {
    const stored = {
      addressStreet: "Hauptstraße 1",
      addressLine2: "Hinterhaus",
      addressPostcode: "10115",
      addressCity: "Berlin",
      addressSubdivision: "BE",
      addressCountry: "DE",
      vatId: "DE123456789",
      buyerReference: "04011000-12345-03",
      endpointScheme: "EM",
      endpointId: "ap@acme.example",
      einvoiceFormat: "xrechnung-ubl",
    };
    const values = formValues(
      {
        id: 7,
        code: null,
        name: "Acme",
        email: null,
        phone: null,
        billingAddress: "Old text",
        defaultCurrencyCode: "EUR",
        paymentTermsDays: 14,
        notes: null,
        isArchived: false,
        ...stored,
      },
      "USD",
    );
    expect(customerSchema.parse({ ...values, name: "Acme AG" })).toMatchObject({ name: "Acme AG", ...stored });
  });
});
