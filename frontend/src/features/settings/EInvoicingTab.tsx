import { useQuery } from "@tanstack/react-query";
import { useForm } from "react-hook-form";
import { Field, Input } from "../../components/Field";
import { EInvoiceFormatSelect } from "../../components/einvoice/EInvoiceFormatSelect";
import { EndpointFields } from "../../components/einvoice/EndpointFields";
import * as bridge from "../../lib/bridge";
import type { CompanySettings, EinvoiceSettings } from "../../lib/bridge";
import { useInFlight } from "../../lib/inFlight";
import { keys, queries } from "../../lib/queries";
import { Loading, SaveBar, Section, TabBody, useSettingsWrite } from "./parts";

export function EInvoicingTab() {
  const einvoice = useQuery(queries.einvoiceSettings());
  const company = useQuery(queries.company());
  if (!einvoice.data || company.isPending) return <Loading />;
  return <EInvoicingForm stored={einvoice.data} company={company.data} />;
}

function EInvoicingForm({ stored, company }: { stored: EinvoiceSettings; company: CompanySettings | undefined }) {
  const { register, handleSubmit } = useForm<EinvoiceSettings>({ defaultValues: stored });
  const write = useSettingsWrite();
  const { busy, run } = useInFlight();
  const save = (v: EinvoiceSettings) =>
    run("busy", () =>
      write(() => bridge.settings.SaveEinvoice(trimmed(v)), "E-invoicing settings saved", [keys.einvoiceSettings()]),
    );
  // What stands in for an empty field, so the placeholder shows what an e-invoice will carry.
  const own = (text: string | undefined, fallback: string) => (text ?? "").trim() || fallback;

  return (
    <form noValidate onSubmit={handleSubmit(save)}>
      <TabBody>
        <Section
          title="E-invoices"
          description="Structured invoices (Factur-X, XRechnung, Peppol) that your customers' software reads. The format chosen here is used for customers without a preferred one."
        >
          <Field label="Default format" className="w-[260px]">
            {/* The element gets the starting choice too, which a select would otherwise lose on mounting. */}
            <EInvoiceFormatSelect defaultValue={stored.defaultFormat} {...register("defaultFormat")} />
          </Field>
        </Section>

        <Section
          title="Contact"
          description="Who your customers can ask about an e-invoice. Empty fields use your business's own details."
        >
          <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4">
            <Field label="Contact name">
              <Input autoComplete="off" placeholder={own(company?.name, "Your name")} {...register("contactName")} />
            </Field>
            <Field label="Contact phone">
              <Input
                type="tel"
                autoComplete="off"
                placeholder={own(company?.phone, "+1 555 0100")}
                {...register("contactPhone")}
              />
            </Field>
            <Field label="Contact email">
              <Input
                type="email"
                autoComplete="off"
                spellCheck={false}
                placeholder={own(company?.email, "hello@yourbusiness.com")}
                {...register("contactEmail")}
              />
            </Field>
          </div>
        </Section>

        <Section
          title="Your electronic address"
          description="Where your customers' software can reach you. Left empty, your business e-mail is used with the scheme EM."
        >
          <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4">
            <EndpointFields
              scheme={register("endpointScheme")}
              id={register("endpointId")}
              idPlaceholder={own(company?.email, "")}
            />
          </div>
        </Section>

        <SaveBar saving={busy} />
      </TabBody>
    </form>
  );
}

function trimmed(v: EinvoiceSettings): EinvoiceSettings {
  return {
    defaultFormat: v.defaultFormat,
    contactName: v.contactName.trim(),
    contactPhone: v.contactPhone.trim(),
    contactEmail: v.contactEmail.trim(),
    endpointScheme: v.endpointScheme.trim().toUpperCase(),
    endpointId: v.endpointId.trim(),
  };
}
