import { useMemo } from "react";
import { useQuery } from "@tanstack/react-query";
import { useForm, useWatch, type UseFormSetValue } from "react-hook-form";
import { ImageIcon } from "lucide-react";
import { Button } from "../../components/Button";
import { Disclosure } from "../../components/Disclosure";
import { AddressFieldset } from "../../components/einvoice/AddressFieldset";
import { ADDRESS_FIELDS } from "../../lib/address";
import { Field, Input, Textarea } from "../../components/Field";
import * as bridge from "../../lib/bridge";
import type { BrandPreview, BrandSettings, CompanySettings } from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { useInFlight } from "../../lib/inFlight";
import { notifyError } from "../../lib/notify";
import { keys, queries } from "../../lib/queries";
import { Loading, SaveBar, Section, TabBody, useSettingsWrite } from "./parts";
import { InvoicePreview } from "./preview/InvoicePreview";

type BusinessValues = CompanySettings & BrandSettings;

const DEFAULT_BRAND: BrandSettings = { accentColor: "#5b48cc", logoSize: "small" };
const LOGO_SIZES = [
  ["small", "Small"],
  ["medium", "Medium"],
  ["large", "Large"],
] as const;
const HEX = /^#[0-9a-f]{6}$/i;

const STRUCTURED = [...ADDRESS_FIELDS, "vatId"] as const;
const BANK = ["bankIban", "bankBic", "bankAccountHolder"] as const;

/** The brand as read, with the defaults standing in for what is missing or unknown. */
function storedBrand(brand: BrandSettings | undefined): BrandSettings {
  return {
    accentColor: brand?.accentColor || DEFAULT_BRAND.accentColor,
    logoSize: LOGO_SIZES.some(([size]) => size === brand?.logoSize) ? brand!.logoSize : DEFAULT_BRAND.logoSize,
  };
}

function companyOf(v: BusinessValues): CompanySettings {
  return {
    name: v.name,
    email: v.email,
    phone: v.phone,
    address: v.address,
    website: v.website,
    taxId: v.taxId,
    logoPath: v.logoPath,
    paymentDetails: v.paymentDetails,
    paymentLinkUrl: v.paymentLinkUrl,
    addressStreet: v.addressStreet,
    addressLine2: v.addressLine2,
    addressPostcode: v.addressPostcode,
    addressCity: v.addressCity,
    addressSubdivision: v.addressSubdivision,
    addressCountry: v.addressCountry,
    vatId: v.vatId,
    bankIban: v.bankIban,
    bankBic: v.bankBic,
    bankAccountHolder: v.bankAccountHolder,
  };
}

export function BusinessTab() {
  const company = useQuery(queries.company());
  const brand = useQuery(queries.brand());
  // Waiting for the brand as well means nothing typed is ever overwritten by a late read;
  // a failed brand read leaves its defaults.
  if (!company.data || brand.isPending) return <Loading />;
  return <BusinessForm company={company.data} brand={brand.data} />;
}

function BusinessForm({ company, brand }: { company: CompanySettings; brand: BrandSettings | undefined }) {
  const stored = storedBrand(brand);
  const { register, handleSubmit, control, setValue } = useForm<BusinessValues>({
    defaultValues: { ...company, ...stored },
  });
  const brandSeen = brand !== undefined;

  const values = useWatch({ control }) as BusinessValues;
  const previewInput = useMemo<BrandPreview | null>(
    () =>
      brandSeen ? { company: companyOf(values), accentColor: values.accentColor, logoSize: values.logoSize } : null,
    [brandSeen, values],
  );

  const write = useSettingsWrite();
  const { busy, run } = useInFlight();

  const save = (v: BusinessValues) =>
    run("busy", async () => {
      const saved = await write(() => bridge.settings.SaveCompany(companyOf(v)), "Business details saved", [
        keys.company(),
        keys.readiness(),
      ]);
      if (!saved || v.accentColor === "") return;
      if (v.accentColor === stored.accentColor && v.logoSize === stored.logoSize) return;
      await write(
        () => bridge.settings.SaveBrand({ accentColor: v.accentColor, logoSize: v.logoSize }),
        "Brand settings saved",
        [keys.brand()],
      );
    });

  return (
    <form noValidate onSubmit={handleSubmit(save)}>
      <TabBody>
        <Section title="Your business" description="This is the letterhead on every invoice and statement you send.">
          <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4">
            <Field label="Business name" className="col-span-2">
              <Input autoComplete="organization" placeholder="Your business name" {...register("name")} />
            </Field>
            <Field label="Email">
              <Input type="email" autoComplete="email" placeholder="hello@yourbusiness.com" {...register("email")} />
            </Field>
            <Field label="Phone">
              <Input type="tel" autoComplete="tel" placeholder="+1 555 0100" {...register("phone")} />
            </Field>
            <Field label="Address" className="col-span-2">
              <Textarea rows={3} placeholder={"1 Acme Plaza\nSuite 200\nCity, State 12345"} {...register("address")} />
            </Field>
            <Field label="Website">
              <Input type="url" autoComplete="url" placeholder="https://yourbusiness.com" {...register("website")} />
            </Field>
            <Field label="Tax ID / VAT number">
              <Input autoComplete="off" placeholder="VAT-12345" {...register("taxId")} />
            </Field>
            <Disclosure
              title="Structured address and VAT ID"
              defaultOpen={STRUCTURED.some((f) => company[f] !== "")}
              className="col-span-2"
            >
              <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4">
                <AddressFieldset
                  legend="Structured address"
                  hint="Once filled, this is the address that prints, and the one e-invoices carry."
                  register={register}
                />
                <Field
                  label="VAT ID"
                  hint="Your VAT number with its country prefix, which e-invoices carry. The Tax ID above prints as before."
                >
                  <Input autoComplete="off" spellCheck={false} placeholder="DE123456789" {...register("vatId")} />
                </Field>
              </div>
            </Disclosure>
          </div>
        </Section>

        <Section title="Brand" description="The logo, its size and the accent colour on invoice and statement PDFs.">
          <BrandFields values={values} setValue={setValue} register={register} />
        </Section>

        <Section
          title="Payment details"
          description="How customers pay you. A Pay Now link becomes a button on every invoice; bank details print at the bottom."
        >
          <div className="flex flex-col gap-4">
            <Field
              label="Pay Now link"
              hint="Paste a payment link from Stripe, PayPal, or your bank. It becomes a “Pay Now” button on every invoice PDF and email. Ledgora never contacts it, so record the payment yourself once it lands. Leave blank to hide it."
            >
              <Input
                type="url"
                autoComplete="off"
                placeholder="https://buy.stripe.com/… or https://paypal.me/yourbusiness"
                {...register("paymentLinkUrl")}
              />
            </Field>
            <Field label="Payment instructions">
              <Textarea
                rows={5}
                placeholder={
                  "Bank: Acme Bank\nAccount name: Acme Co\nAccount number: 12-3456-7890123-00\nReference: your invoice number"
                }
                {...register("paymentDetails")}
              />
            </Field>
            <Disclosure title="Bank account" defaultOpen={BANK.some((f) => company[f] !== "")}>
              <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4">
                <Field label="IBAN" hint="E-invoices carry it for payment by transfer." className="col-span-2">
                  <Input
                    autoComplete="off"
                    spellCheck={false}
                    placeholder="DE89 3704 0044 0532 0130 00"
                    className="font-mono"
                    {...register("bankIban")}
                  />
                </Field>
                <Field label="BIC">
                  <Input
                    autoComplete="off"
                    spellCheck={false}
                    placeholder="COBADEFFXXX"
                    className="font-mono"
                    {...register("bankBic")}
                  />
                </Field>
                <Field label="Account holder">
                  <Input
                    autoComplete="off"
                    placeholder={company.name || "Your business name"}
                    {...register("bankAccountHolder")}
                  />
                </Field>
              </div>
            </Disclosure>
          </div>
        </Section>

        <Section
          title="Preview"
          description="Page one of a sample invoice with the details on this page, drawn by the same code that makes your PDFs. Save to apply your changes."
        >
          <InvoicePreview input={previewInput} />
        </Section>

        <SaveBar saving={busy} />
      </TabBody>
    </form>
  );
}

function BrandFields({
  values,
  setValue,
  register,
}: {
  values: BusinessValues;
  setValue: UseFormSetValue<BusinessValues>;
  register: ReturnType<typeof useForm<BusinessValues>>["register"];
}) {
  const { busy: picking, run } = useInFlight();
  const hasLogo = values.logoPath !== "";
  const dirty = { shouldDirty: true };

  const pickLogo = () =>
    run("busy", async () => {
      try {
        const path = await bridge.app.PickLogoImage();
        if (path) setValue("logoPath", path, dirty);
      } catch (err) {
        notifyError(err);
      }
    });

  const accent = register("accentColor");
  return (
    <div className="flex flex-col gap-5">
      <div role="group" aria-labelledby="logo-label" className="flex flex-col gap-1.5">
        <span id="logo-label" className="text-[11px] font-semibold tracking-[0.06em] text-muted uppercase">
          Logo
        </span>
        <div className="flex items-center gap-3">
          <span
            className={cn(
              "flex size-14 shrink-0 flex-col items-center justify-center rounded-lg border text-[10px]",
              hasLogo
                ? "border-accent/40 bg-accent-soft text-accent-deep"
                : "border-dashed border-line-strong text-muted",
            )}
          >
            <ImageIcon aria-hidden="true" className="size-4" />
            {hasLogo ? "Logo set" : "No logo"}
          </span>
          <div className="min-w-0 flex-1">
            <p className="truncate font-mono text-[12.5px] text-ink-soft" title={values.logoPath || undefined}>
              {values.logoPath || "No logo selected"}
            </p>
            <p className="mt-0.5 text-xs text-muted">PNG, JPG, or GIF. Sits in the top-left of every PDF.</p>
          </div>
          <Button variant="outline" size="sm" disabled={picking} onClick={() => void pickLogo()}>
            Choose image…
          </Button>
          {hasLogo ? (
            <Button variant="ghost" size="sm" onClick={() => setValue("logoPath", "", dirty)}>
              Clear
            </Button>
          ) : null}
        </div>
      </div>

      <div className="flex flex-col gap-1.5">
        <span id="logo-size-label" className="text-[11px] font-semibold tracking-[0.06em] text-muted uppercase">
          Logo size
        </span>
        <div role="group" aria-labelledby="logo-size-label" aria-describedby="logo-size-note" className="flex gap-1">
          {LOGO_SIZES.map(([size, label]) => (
            <Button
              key={size}
              size="sm"
              variant={values.logoSize === size ? "accent" : "outline"}
              aria-pressed={values.logoSize === size}
              onClick={() => setValue("logoSize", size, dirty)}
            >
              {label}
            </Button>
          ))}
        </div>
        <p id="logo-size-note" className="text-xs text-muted">
          {hasLogo
            ? "How large your logo prints. The preview below updates as you choose."
            : "Applies once you choose a logo."}
        </p>
      </div>

      <Field label="Accent colour" hint="Used for totals, the balance-due figure, and status emphasis.">
        <AccentInputs accent={accent} value={values.accentColor} onPick={(c) => setValue("accentColor", c, dirty)} />
      </Field>
    </div>
  );
}

function lowerCaseInPlace(el: HTMLInputElement) {
  const lower = el.value.toLowerCase();
  if (lower === el.value) return;
  const { selectionStart, selectionEnd } = el;
  el.value = lower;
  el.setSelectionRange(selectionStart, selectionEnd);
}

function AccentInputs({
  accent,
  value,
  onPick,
  ...field
}: {
  accent: ReturnType<ReturnType<typeof useForm<BusinessValues>>["register"]>;
  value: string;
  onPick: (colour: string) => void;
  id?: string;
  invalid?: boolean;
  "aria-describedby"?: string;
}) {
  return (
    <div className="flex items-center gap-2">
      <input
        type="color"
        aria-label="Accent colour picker"
        value={HEX.test(value) ? value.toLowerCase() : DEFAULT_BRAND.accentColor}
        onChange={(e) => onPick(e.target.value.toLowerCase())}
        className="h-9 w-12 shrink-0 cursor-pointer rounded-lg border border-line-strong bg-paper p-1"
      />
      <div className="w-32">
        <Input
          id={field.id}
          aria-describedby={field["aria-describedby"]}
          maxLength={7}
          autoComplete="off"
          spellCheck={false}
          placeholder="#5b48cc"
          className="font-mono lowercase"
          {...accent}
          onChange={(e) => {
            lowerCaseInPlace(e.target);
            void accent.onChange(e);
          }}
        />
      </div>
    </div>
  );
}
