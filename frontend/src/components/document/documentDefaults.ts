// The defaults a new document picks up as its data arrives: the regional
// currency, and the chosen customer's currency. A stored document gets none
// of these. Each type adds its own (due date, payment terms) through
// `follow` and `put`.
import { useCallback, useEffect, useRef, type ChangeEvent } from "react";
import type { Path, PathValue, UseFormReturn } from "react-hook-form";
import type { Customer, RegionalSettings } from "../../lib/bridge";
import type { DocumentValues } from "./documentForm";

export interface DefaultsSources {
  isNew: boolean;
  regional: RegionalSettings | undefined;
  customers: ReadonlyMap<number, Customer>;
}

/** Sets a field the way a default does: checked again only once the user has tried to save. */
export type PutDefault<V extends DocumentValues> = <K extends Path<V>>(name: K, value: PathValue<V, K>) => void;

/**
 * Registers the customer with the currency that follows it, and calls
 * `follow` with a customer chosen for a new document.
 */
export function useDocumentDefaults<V extends DocumentValues>(
  form: UseFormReturn<V>,
  { isNew, regional, customers }: DefaultsSources,
  follow: (chosen: Customer, put: PutDefault<V>) => void,
) {
  // The common fields' paths are those of DocumentValues, which every V contains.
  const common = form as unknown as UseFormReturn<DocumentValues>;
  const { register, getValues } = common;
  // Each arriving setting applies at most once.
  const applied = useRef(false);

  const put: PutDefault<V> = useCallback(
    <K extends Path<V>>(name: K, value: PathValue<V, K>) =>
      form.setValue(name, value, { shouldValidate: form.formState.isSubmitted }),
    [form],
  );
  const putCurrency = useCallback(
    (code: string) => common.setValue("currencyCode", code, { shouldValidate: common.formState.isSubmitted }),
    [common],
  );

  useEffect(() => {
    if (!isNew || !regional || applied.current) return;
    applied.current = true;
    if (getValues("currencyCode") === "") putCurrency(regional.defaultCurrency.toUpperCase());
  }, [isNew, regional, getValues, putCurrency]);

  const customerField = register("customerId", {
    setValueAs: (v) => Number(v),
    onChange: (e: ChangeEvent<HTMLSelectElement>) => {
      const chosen = customers.get(Number(e.target.value));
      if (!isNew || !chosen) return;
      putCurrency(chosen.defaultCurrencyCode.toUpperCase());
      follow(chosen, put);
    },
  });

  return { customerField, put };
}
