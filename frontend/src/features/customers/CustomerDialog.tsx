import { useEffect, useRef } from "react";
import { useQuery } from "@tanstack/react-query";
import { useForm, type FieldErrors } from "react-hook-form";
import { zodResolver } from "@hookform/resolvers/zod";
import { Button } from "../../components/Button";
import { Dialog } from "../../components/Dialog";
import { CurrencyInput, Field, Input, Select, Textarea } from "../../components/Field";
import * as bridge from "../../lib/bridge";
import type { Customer, CustomerInput } from "../../lib/bridge";
import { notifyFailure, useWrite } from "../../lib/notify";
import { keys, queries } from "../../lib/queries";
import { AddressFieldset } from "../../components/einvoice/AddressFieldset";
import { EInvoiceFormatSelect } from "../../components/einvoice/EInvoiceFormatSelect";
import { EndpointFields } from "../../components/einvoice/EndpointFields";
import { Disclosure } from "../../components/Disclosure";
import {
  EINVOICE_FIELDS,
  FIELD_ORDER,
  FIX_FIELDS,
  customerSchema,
  formValues,
  type CustomerFormValues,
} from "./customerForm";
import { TERMS_CHOICES, termsText } from "../../lib/terms";

const FALLBACK_CURRENCY = "USD";

export interface CustomerDialogProps {
  /** The customer to edit, or null for a new one. */
  customer: Customer | null;
  onClose: () => void;
}

/**
 * Creates or edits one customer. Mounted for one opening at a time, so the
 * values load once per opening.
 */
export function CustomerDialog({ customer, onClose }: CustomerDialogProps) {
  const { data: regional } = useQuery(queries.regional());
  const regionalCurrency = regional?.defaultCurrency || undefined;
  const { register, handleSubmit, setValue, formState } = useForm<CustomerFormValues, unknown, CustomerInput>({
    resolver: zodResolver(customerSchema),
    mode: "onBlur",
    defaultValues: formValues(customer, regionalCurrency ?? FALLBACK_CURRENCY),
  });
  const errors = formState.errors;
  const nameRef = useRef<HTMLInputElement | null>(null);
  const currencyEdited = useRef(false);

  // The regional settings may arrive after the dialog opened.
  useEffect(() => {
    if (customer || !regionalCurrency || currencyEdited.current) return;
    setValue("defaultCurrencyCode", regionalCurrency);
  }, [customer, regionalCurrency, setValue]);

  const save = useWrite<CustomerInput, Customer>({
    write: (input) => (customer ? bridge.customers.Update(customer.id, input) : bridge.customers.Create(input)),
    invalidates: [keys.allCustomers()],
    success: (saved) => `Customer "${saved.name}" ${customer ? "updated" : "created"}`,
    onDone: onClose,
  });
  const busy = save.isPending;

  const submit = handleSubmit(
    (input) => {
      if (!busy) save.mutate(input);
    },
    (failed: FieldErrors<CustomerFormValues>) => {
      const first = FIELD_ORDER.map((name) => failed[name]?.message).find(Boolean);
      notifyFailure(FIX_FIELDS, first);
    },
  );

  const { ref: nameFieldRef, ...name } = register("name");
  const currency = register("defaultCurrencyCode");
  const storedTerms = customer?.paymentTermsDays;
  const unusualTerms =
    storedTerms !== undefined && !TERMS_CHOICES.some((choice) => choice.days === storedTerms) ? storedTerms : null;

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={customer ? `Edit ${customer.name}` : "New customer"}
      description={customer ? "Update the details below." : "Required fields are marked with an asterisk."}
      busy={busy}
      initialFocus={nameRef}
      onSubmit={submit}
      width="lg"
      footer={
        <>
          <Button variant="ghost" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" variant="accent" disabled={busy}>
            {busy ? "Saving…" : customer ? "Save changes" : "Create customer"}
          </Button>
        </>
      }
    >
      <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4">
        <Field label="Name *" error={errors.name?.message}>
          <Input
            placeholder="Acme Corp"
            autoComplete="off"
            {...name}
            ref={(el) => {
              nameFieldRef(el);
              nameRef.current = el;
            }}
          />
        </Field>
        <Field label="Code" error={errors.code?.message}>
          <Input
            placeholder="ACME-001"
            autoComplete="off"
            spellCheck={false}
            className="font-mono"
            {...register("code")}
          />
        </Field>
        <Field label="Email" error={errors.email?.message}>
          <Input
            type="email"
            placeholder="billing@acme.com"
            autoComplete="off"
            spellCheck={false}
            {...register("email")}
          />
        </Field>
        <Field label="Phone" error={errors.phone?.message}>
          <Input type="tel" placeholder="+1 555 0100" autoComplete="off" {...register("phone")} />
        </Field>
        <Field
          label="Billing address"
          error={errors.billingAddress?.message}
          hint="Once the structured address below is filled, it is what prints."
          className="col-span-2"
        >
          <Textarea
            rows={3}
            placeholder={"Acme Corp\n1 Acme Plaza\nSpringfield, IL 62701"}
            {...register("billingAddress")}
          />
        </Field>
        <Field label="Default currency *" error={errors.defaultCurrencyCode?.message}>
          <CurrencyInput
            placeholder="USD"
            {...currency}
            onChange={(e) => {
              currencyEdited.current = true;
              return currency.onChange(e);
            }}
          />
        </Field>
        <Field label="Payment terms *" error={errors.paymentTermsDays?.message}>
          <Select {...register("paymentTermsDays")}>
            {TERMS_CHOICES.map((choice) => (
              <option key={choice.days} value={String(choice.days)}>
                {choice.label}
              </option>
            ))}
            {/* Terms stored through another route keep their value instead of silently changing. */}
            {unusualTerms !== null ? <option value={String(unusualTerms)}>{termsText(unusualTerms)}</option> : null}
          </Select>
        </Field>
        <Field label="Notes" error={errors.notes?.message} className="col-span-2">
          <Textarea rows={3} placeholder="Internal notes (not shown on invoices)." {...register("notes")} />
        </Field>
        <Disclosure
          title="Address and e-invoicing"
          defaultOpen={EINVOICE_FIELDS.some((f) => (customer?.[f] ?? "") !== "")}
          className="col-span-2"
        >
          <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4">
            <AddressFieldset legend="Structured address" register={register} errors={errors} />
            <Field label="VAT ID" error={errors.vatId?.message}>
              <Input autoComplete="off" spellCheck={false} placeholder="DE123456789" {...register("vatId")} />
            </Field>
            <Field
              label="Buyer reference"
              error={errors.buyerReference?.message}
              hint="Leitweg-ID for German public bodies; new invoices to this customer start with it."
            >
              <Input autoComplete="off" spellCheck={false} {...register("buyerReference")} />
            </Field>
            <EndpointFields
              scheme={register("endpointScheme")}
              id={register("endpointId")}
              errors={{ scheme: errors.endpointScheme?.message, id: errors.endpointId?.message }}
            />
            <Field label="Preferred e-invoice format" error={errors.einvoiceFormat?.message}>
              {/* The element gets the starting choice too, which a select would otherwise lose on mounting. */}
              <EInvoiceFormatSelect defaultValue={customer?.einvoiceFormat ?? ""} {...register("einvoiceFormat")} />
            </Field>
          </div>
        </Disclosure>
      </div>
    </Dialog>
  );
}
