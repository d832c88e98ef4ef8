// The editor every document type shares: its page, the form with the type's
// own cards above the lines, notes and totals, and the bar of save buttons.
// A type passes its wording, its cards and how it saves.
import { useId, type ComponentType, type FormEventHandler, type ReactNode } from "react";
import { useQuery, type QueryKey, type UseQueryOptions } from "@tanstack/react-query";
import { useNavigate, useParams } from "react-router";
import { useWatch, type UseFormReturn } from "react-hook-form";
import { ArrowLeft } from "lucide-react";
import { Button } from "../Button";
import { PageHeader } from "../PageHeader";
import { LineItemsEditor } from "../lines/LineItemsEditor";
import type { TotalsBoxProps } from "../lines/TotalsBox";
import { errorText } from "../../lib/errors";
import { routeId } from "../../lib/routing";
import { ExemptionReasons } from "../einvoice/ExemptionReasons";
import { categoriesNeedingReason } from "../../lib/einvoiceCodes";
import type { DocumentValues } from "./documentForm";
import { NotesAndTotals, type NotesWording } from "./NotesAndTotals";

export function BackButton({ to, size }: { to: string; size?: "sm" }) {
  const navigate = useNavigate();
  return (
    <Button size={size} variant="ghost" onClick={() => navigate(to)}>
      <ArrowLeft aria-hidden="true" />
      Back
    </Button>
  );
}

/** Where a stored document of a type is read, and what its page says while it is not there. */
export interface StoredDocumentPage<D, K extends QueryKey = QueryKey> {
  query: (id: number | undefined) => UseQueryOptions<D, Error, D, K>;
  /** The page's title while the document is read. */
  title: string;
  notFound: string;
  /** The list the Back button returns to. */
  backTo: string;
}

export interface DocumentScreenProps<D, K extends QueryKey> {
  stored: StoredDocumentPage<D, K>;
  editor: ComponentType<{ detail?: D }>;
}

/** `…/new` and `…/:id`: one editor for a new document and for a stored one. */
export function DocumentScreen<D, K extends QueryKey>({ stored, editor: Editor }: DocumentScreenProps<D, K>) {
  const id = routeId(useParams().id);
  // A fresh editor per document: nothing typed for one carries over to the next.
  return id === undefined ? <Editor key="new" /> : <StoredDocument key={id} id={id} stored={stored} editor={Editor} />;
}

function StoredDocument<D, K extends QueryKey>({
  id,
  stored,
  editor: Editor,
}: DocumentScreenProps<D, K> & { id: number }) {
  const valid = Number.isSafeInteger(id) && id > 0;
  const { data, error, isPending } = useQuery(stored.query(valid ? id : undefined));
  if (valid && data) return <Editor detail={data} />;
  return (
    <>
      <PageHeader title={stored.title} actions={<BackButton to={stored.backTo} />} />
      {!valid || error ? (
        <p role="alert" className="px-8 py-16 text-center text-sm text-danger">
          {valid ? errorText(error) : stored.notFound}
        </p>
      ) : isPending ? (
        <p className="px-8 py-16 text-center text-sm text-muted">Loading…</p>
      ) : null}
    </>
  );
}

export interface EditorBarProps {
  /** The line of text at the left, or undefined for none. */
  note?: ReactNode;
  /** A save runs: every button waits. */
  busy: boolean;
  onCancel: () => void;
  /** Buttons between Cancel and the submit button. */
  extra?: ReactNode;
  /** The submit button's text, or null where there is nothing to save. */
  submitLabel: string | null;
}

function EditorBar({ formId, note, busy, onCancel, extra, submitLabel }: EditorBarProps & { formId: string }) {
  return (
    <div className="sticky bottom-0 z-10 border-t border-line bg-paper/95 backdrop-blur-sm">
      <div className="mx-auto flex w-full max-w-[1180px] items-center justify-end gap-3 px-8 py-3.5">
        {note === undefined ? null : <p className="min-w-0 flex-1 text-[13px] text-muted">{note}</p>}
        <Button variant="ghost" disabled={busy} onClick={onCancel}>
          Cancel
        </Button>
        {extra}
        {submitLabel === null ? null : (
          <Button type="submit" form={formId} variant="accent" disabled={busy}>
            {submitLabel}
          </Button>
        )}
      </div>
    </div>
  );
}

export interface DocumentEditorProps<V extends DocumentValues> {
  form: UseFormReturn<V>;
  /** The page's title, which also names the form. */
  title: string;
  description: ReactNode;
  actions: ReactNode;
  /** Shown under the page header. */
  banner?: ReactNode;
  onSubmit: FormEventHandler<HTMLFormElement>;
  /** Nothing in the form can be changed. */
  readOnly?: boolean;
  /** The type's own cards, above the lines. */
  cards: ReactNode;
  lineTotals: readonly (number | string)[];
  numberFormat: string | undefined;
  notes: NotesWording;
  totals: TotalsBoxProps;
  /** Below the form and outside it. */
  after?: ReactNode;
  bar: EditorBarProps;
  /** Dialogs of the page. */
  children?: ReactNode;
}

export function DocumentEditor<V extends DocumentValues>(props: DocumentEditorProps<V>) {
  const { form, title, readOnly = false } = props;
  const formId = useId();
  return (
    <div className="flex min-h-full flex-col">
      <PageHeader title={title} description={props.description} actions={props.actions} />
      {props.banner}

      <div className="mx-auto flex w-full max-w-[1180px] flex-1 flex-col gap-5 px-8 py-6">
        {/* What comes after stays outside this form: a dialog's submit there must not save the document. */}
        <form id={formId} noValidate onSubmit={props.onSubmit} aria-label={title} className="flex flex-col gap-5">
          <fieldset disabled={readOnly} className="contents">
            {props.cards}
            <LineItemsEditor
              form={form}
              lineTotals={props.lineTotals}
              numberFormat={props.numberFormat}
              disabled={readOnly}
            />
            <LineExemptions form={form} />
            <NotesAndTotals form={form} wording={props.notes} totals={props.totals} />
          </fieldset>
        </form>
        {props.after}
      </div>

      <EditorBar formId={formId} {...props.bar} />
      {props.children}
    </div>
  );
}

/** Asks why no VAT is charged once a line is exempt, reverse-charged, exported or out of scope. */
function LineExemptions<V extends DocumentValues>({ form }: { form: UseFormReturn<V> }) {
  // The field paths below are those of DocumentValues, which every V contains.
  const { control, register, getValues } = form as unknown as UseFormReturn<DocumentValues>;
  const lines = useWatch({ control, name: "lines" }) ?? [];
  return (
    <ExemptionReasons
      categories={categoriesNeedingReason(lines)}
      // The element gets its starting value too, which a select would otherwise lose on mounting.
      field={(category, part) => ({
        ...register(`vatExemptions.${category}.${part}`),
        defaultValue: getValues(`vatExemptions.${category}.${part}`) ?? "",
      })}
    />
  );
}
