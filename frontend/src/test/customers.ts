import type { Customer } from "../lib/bridge";
import { NO_EINVOICE_FIELDS } from "../features/customers/customerForm";

/** A customer as the backend lists it: an active one paying in USD within 30 days unless told otherwise. */
export const customer = (c: Partial<Customer> & Pick<Customer, "id" | "name">): Customer => ({
  code: null,
  email: null,
  phone: null,
  billingAddress: null,
  defaultCurrencyCode: "USD",
  paymentTermsDays: 30,
  notes: null,
  isArchived: false,
  ...NO_EINVOICE_FIELDS,
  ...c,
});
