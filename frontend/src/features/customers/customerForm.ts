// The customer dialog's form: what the user types, the checks before a save,
// and the input that goes to the backend.
import { z } from "zod";
import type { Customer, CustomerInput } from "../../lib/bridge";
import { ADDRESS_FIELDS } from "../../lib/address";
import { EINVOICE_FORMATS } from "../../lib/einvoiceCodes";

/** The structured address and the e-invoice details. */
export type EinvoiceFields = Pick<CustomerInput, (typeof EINVOICE_FIELDS)[number]>;
export const EINVOICE_FIELDS = [
  ...ADDRESS_FIELDS,
  "vatId",
  "buyerReference",
  "endpointScheme",
  "endpointId",
  "einvoiceFormat",
] as const;

export const NO_EINVOICE_FIELDS = Object.fromEntries(EINVOICE_FIELDS.map((f) => [f, ""])) as EinvoiceFields;

export interface CustomerFormValues extends EinvoiceFields {
  name: string;
  code: string;
  email: string;
  phone: string;
  billingAddress: string;
  defaultCurrencyCode: string;
  /** The chosen payment terms as the select gives them: text. */
  paymentTermsDays: string;
  notes: string;
}

/** The order in which the first error of a failed submit is told. */
export const FIELD_ORDER: (keyof CustomerFormValues)[] = [
  "name",
  "code",
  "email",
  "phone",
  "billingAddress",
  "defaultCurrencyCode",
  "paymentTermsDays",
  "notes",
  ...EINVOICE_FIELDS,
];

export const FIX_FIELDS = "Fix the highlighted fields before saving";

// Counted like the backend counts: by code point, so a name in any script has the same limit.
const length = (text: string) => [...text].length;

/** A trimmed text with one rule that yields the first failing message, or nothing. */
function text(rule: (value: string) => string | undefined) {
  return z
    .string()
    .trim()
    .superRefine((value, ctx) => {
      const message = rule(value);
      if (message) ctx.addIssue({ code: "custom", message });
    });
}

const email = z.email();

function maxLength(limit: number, message: string) {
  return (value: string) => (length(value) > limit ? message : undefined);
}

export const customerSchema = z.object({
  name: text((v) => {
    if (v === "") return "Name is required";
    if (length(v) > 200) return "Name must be 200 characters or fewer";
  }),
  code: text(maxLength(50, "Code is too long")),
  email: text((v) => {
    if (v === "") return undefined;
    if (length(v) > 200 || !email.safeParse(v).success) return "Enter a valid email address";
  }),
  phone: text(maxLength(50, "Phone must be 50 characters or fewer")),
  billingAddress: text(maxLength(2000, "Billing address must be 2,000 characters or fewer")),
  defaultCurrencyCode: text((v) =>
    length(v) !== 3 ? "Use a 3-letter ISO code (e.g. USD, EUR, ZAR)" : undefined,
  ).transform((v) => v.toUpperCase()),
  paymentTermsDays: text((v) => {
    const days = Number(v);
    if (v === "" || !Number.isFinite(days)) return "Enter a number";
    if (!Number.isInteger(days)) return "Whole days only";
    if (days < 0) return "Cannot be negative";
    if (days > 365) return "365 days maximum";
  }).transform(Number),
  notes: text(maxLength(5000, "Notes must be 5,000 characters or fewer")),
  addressStreet: text(maxLength(200, "Street must be 200 characters or fewer")),
  addressLine2: text(maxLength(200, "Address line 2 must be 200 characters or fewer")),
  addressPostcode: text(maxLength(20, "Postcode must be 20 characters or fewer")),
  addressCity: text(maxLength(100, "City must be 100 characters or fewer")),
  addressSubdivision: text(maxLength(100, "Region must be 100 characters or fewer")),
  addressCountry: text((v) =>
    v !== "" && !/^[A-Za-z]{2}$/.test(v) ? "Use a 2-letter country code (e.g. DE, FR)" : undefined,
  ).transform((v) => v.toUpperCase()),
  vatId: text(maxLength(30, "VAT ID must be 30 characters or fewer")),
  buyerReference: text(maxLength(200, "Buyer reference must be 200 characters or fewer")),
  endpointScheme: text((v) =>
    v !== "" && !/^(EM|\d{4})$/i.test(v) ? "Use EM for e-mail or a four-digit scheme code (e.g. 0088)" : undefined,
  ).transform((v) => v.toUpperCase()),
  endpointId: text(maxLength(200, "Electronic address must be 200 characters or fewer")),
  einvoiceFormat: text((v) =>
    EINVOICE_FORMATS.some((f) => f.code === v) ? undefined : "Choose an e-invoice format from the list",
  ),
}) satisfies z.ZodType<CustomerInput, CustomerFormValues>;

/** The starting values: empty for a new customer, the stored ones (nulls as empty) for an existing one. */
export function formValues(customer: Customer | null, defaultCurrency: string): CustomerFormValues {
  if (!customer) {
    return {
      name: "",
      code: "",
      email: "",
      phone: "",
      billingAddress: "",
      defaultCurrencyCode: defaultCurrency,
      paymentTermsDays: "0",
      notes: "",
      ...NO_EINVOICE_FIELDS,
    };
  }
  return {
    name: customer.name,
    code: customer.code ?? "",
    email: customer.email ?? "",
    phone: customer.phone ?? "",
    billingAddress: customer.billingAddress ?? "",
    defaultCurrencyCode: customer.defaultCurrencyCode,
    paymentTermsDays: String(customer.paymentTermsDays),
    notes: customer.notes ?? "",
    ...einvoiceFieldsOf(customer),
  };
}

/** Just the e-invoice fields of a customer or an input. */
export function einvoiceFieldsOf(source: EinvoiceFields): EinvoiceFields {
  return Object.fromEntries(EINVOICE_FIELDS.map((field) => [field, source[field] ?? ""])) as EinvoiceFields;
}
