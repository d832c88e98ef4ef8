// The life of one document's form: what it starts as, how it follows the
// stored document, and how a submit is checked and saved.
import { useMemo } from "react";
import { useForm, type DefaultValues, type Resolver, type UseFormReturn } from "react-hook-form";
import { useInFlight } from "../../lib/inFlight";
import { notifyInvalidForm } from "../lines/formErrors";
import type { DocumentValues } from "./documentForm";
import { useStoredValues } from "./useStoredValues";

/** What a document type tells the editor about its form. */
export interface DocumentKind<V extends DocumentValues, D> {
  /** The form of a new document. */
  blank: () => V;
  /** The form of a stored one. */
  stored: (detail: D) => V;
  resolver: Resolver<V>;
}

/**
 * The form of a new document, or of a stored one (`detail`). `showSaved`
 * puts what the backend stored after the user's own save into the form.
 */
export function useDocumentForm<V extends DocumentValues, D>(kind: DocumentKind<V, D>, detail: D | undefined) {
  const loaded = useMemo(() => (detail ? kind.stored(detail) : undefined), [kind, detail]);
  const form = useForm<V>({
    defaultValues: (loaded ?? kind.blank()) as DefaultValues<V>,
    resolver: kind.resolver,
    mode: "onSubmit",
    reValidateMode: "onChange",
  });
  const showSaved = useStoredValues(form, loaded);
  return { form, loaded, showSaved };
}

/**
 * The submit handlers of a form that saves in one or more ways (`how`): the
 * checks first, with a toast naming what to fix, then one save at a time.
 */
export function useDocumentSubmit<V extends DocumentValues, How extends string = "busy">(
  form: UseFormReturn<V>,
  save: (values: V, how: How) => Promise<unknown>,
) {
  const saving = useInFlight<How>();
  const submit = (how: How) =>
    form.handleSubmit(
      (v) =>
        saving.run(how, async () => {
          try {
            await save(v, how);
          } catch {
            // Shown as a toast; the form stays as typed.
          }
        }),
      (errors) => notifyInvalidForm(errors as { lines?: unknown }),
    );
  return { submit, savingAs: saving.running };
}
