import { useMemo } from "react";
import { useQuery } from "@tanstack/react-query";
import type { Customer } from "../../lib/bridge";
import { queries } from "../../lib/queries";

const ALL_CUSTOMERS = { search: "", includeArchived: true };
const NONE: readonly Customer[] = [];

/**
 * What every document editor reads besides its document: the customers
 * (archived ones too, for a stored document's own), the regional settings
 * and the numbering with its default terms.
 */
export function useDocumentSources() {
  const customers = useQuery(queries.customers(ALL_CUSTOMERS)).data ?? NONE;
  const regional = useQuery(queries.regional()).data;
  const numbering = useQuery(queries.invoiceNumber()).data;
  const byId = useMemo(() => new Map(customers.map((c) => [c.id, c])), [customers]);
  return { customers, byId, regional, numbering };
}
