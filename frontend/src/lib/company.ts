import { ADDRESS_FIELDS, type AddressField } from "./address";
import type { CompanySettings } from "./bridge";

/** The business's structured address, VAT number and bank account, none filled in. */
export const NO_COMPANY_EINVOICE_FIELDS = {
  ...(Object.fromEntries(ADDRESS_FIELDS.map((f) => [f, ""])) as Record<AddressField, string>),
  vatId: "",
  bankIban: "",
  bankBic: "",
  bankAccountHolder: "",
} satisfies Partial<CompanySettings>;
