// The parts of a structured postal address, named alike for the business and
// for each customer.

export const ADDRESS_FIELDS = [
  "addressStreet",
  "addressLine2",
  "addressPostcode",
  "addressCity",
  "addressSubdivision",
  "addressCountry",
] as const;
export type AddressField = (typeof ADDRESS_FIELDS)[number];
