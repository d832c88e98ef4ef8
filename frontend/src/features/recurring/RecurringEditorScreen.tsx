import { useWatch } from "react-hook-form";
import { useNavigate } from "react-router";
import {
  BackButton,
  DocumentEditor,
  DocumentScreen,
  type StoredDocumentPage,
} from "../../components/document/DocumentEditor";
import { previewTotals } from "../../components/document/documentTotals";
import { useDocumentForm, useDocumentSubmit } from "../../components/document/useDocumentForm";
import { useDocumentSources } from "../../components/document/useDocumentSources";
import * as bridge from "../../lib/bridge";
import type { RecurringDetail, RecurringInput } from "../../lib/bridge";
import { formatDate } from "../../lib/format";
import { useWrite } from "../../lib/notify";
import { keys, queries } from "../../lib/queries";
import { TemplateCards } from "./TemplateCards";
import { useTemplateDefaults } from "./templateDefaults";
import { templateInput, templateKind, templateValues, type TemplateFormValues } from "./templateForm";

const STORED: StoredDocumentPage<RecurringDetail, ReturnType<typeof keys.recurring>> = {
  query: queries.recurring,
  title: "Recurring template",
  notFound: "Recurring template not found",
  backTo: "/recurring",
};

/** `/recurring/new` and `/recurring/:id`. */
export function RecurringEditorScreen() {
  return <DocumentScreen stored={STORED} editor={TemplateEditor} />;
}

function TemplateEditor({ detail }: { detail?: RecurringDetail }) {
  const navigate = useNavigate();
  const template = detail?.template;

  const { customers, byId, regional, numbering } = useDocumentSources();
  const numberFormat = regional?.numberFormat;

  const { form, showSaved } = useDocumentForm(templateKind, detail);
  const fields = useTemplateDefaults(form, { isNew: template === undefined, regional, numbering, customers: byId });

  const create = useWrite({
    write: (input: RecurringInput) => bridge.recurring.Create(input),
    invalidates: [keys.recurringList()],
    success: (d) => `Template "${d.template.name}" created`,
    onDone: (d) => navigate(`/recurring/${d.template.id}`, { replace: true }),
  });
  const save = useWrite({
    write: (input: RecurringInput) => bridge.recurring.Update(template!.id, input),
    invalidates: [keys.recurringList(), keys.recurring(template?.id ?? 0)],
    success: (d) => `Template "${d.template.name}" saved`,
    onDone: (d) => showSaved(templateValues(d)),
  });
  const { submit, savingAs } = useDocumentSubmit(form, (v) =>
    template ? save.mutateAsync(templateInput(v)) : create.mutateAsync(templateInput(v)),
  );

  const values = useWatch({ control: form.control }) as TemplateFormValues;
  const { lineTotals, totals } = previewTotals(values);
  const saving = savingAs !== null;

  return (
    <DocumentEditor
      form={form}
      title={template ? `Recurring: ${template.name}` : "New recurring template"}
      description={
        template
          ? `Next run ${formatDate(template.nextRunDate, regional?.dateFormat)}`
          : "Generates invoices on a schedule."
      }
      actions={<BackButton to="/recurring" />}
      onSubmit={submit("busy")}
      cards={<TemplateCards form={form} values={values} template={template} customers={customers} fields={fields} />}
      lineTotals={lineTotals}
      numberFormat={numberFormat}
      notes={{ label: "Notes (printed on each invoice)" }}
      totals={{
        ...totals,
        totalLabel: "Total per invoice",
        previewNote: "Preview. Totals are worked out as each invoice generates",
        numberFormat,
      }}
      bar={{
        busy: saving,
        onCancel: () => navigate("/recurring"),
        submitLabel: saving ? "Saving…" : template ? "Save changes" : "Create template",
      }}
    />
  );
}
