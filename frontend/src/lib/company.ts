import type { CompanySettings } from "./bridge";

/** The business's structured address, VAT number and bank account, none filled in; no screen edits them yet. */
export const NO_COMPANY_EINVOICE_FIELDS = {
  addressStreet: "",
  addressLine2: "",
  addressPostcode: "",
  addressCity: "",
  addressSubdivision: "",
  addressCountry: "",
  vatId: "",
  bankIban: "",
  bankBic: "",
  bankAccountHolder: "",
} satisfies Partial<CompanySettings>;
