import { useLayoutEffect, useMemo, useState, type ChangeEvent, type ReactNode } from "react";
import { useForm, useWatch } from "react-hook-form";
import { ChevronDown, HardDrive, Mail } from "lucide-react";
import { useQuery } from "@tanstack/react-query";
import logo from "../../assets/logo.svg";
import { Button } from "../../components/Button";
import { CurrencyInput, Field, Input, Select, Textarea } from "../../components/Field";
import * as bridge from "../../lib/bridge";
import { cn } from "../../lib/cn";
import { NO_COMPANY_EINVOICE_FIELDS } from "../../lib/company";
import { errorText } from "../../lib/errors";
import { useInFlight } from "../../lib/inFlight";
import { LONG_TEXT, SHORT_TEXT, tooLong } from "../../lib/limits";
import { numberingPreview, parseWholeNumber } from "../../lib/format";
import { guessLocale, type LocaleGuess } from "../../lib/locale";
import { notifyError, notifyFailure, notifySuccess } from "../../lib/notify";
import { queries } from "../../lib/queries";

export interface SetupValues {
  name: string;
  email: string;
  address: string;
  currency: string;
  dateFormat: string;
  numberFormat: string;
  prefix: string;
  next: string;
  padding: string;
  host: string;
  port: string;
  username: string;
  encryption: string;
  password: string;
  fromName: string;
  fromEmail: string;
}

const PORT_FOR: Record<string, string> = { starttls: "587", tls: "465", none: "25" };

const FAILED = "Setup could not be saved";
const NAME_REQUIRED = "Your business name appears on every invoice. Add it, or skip setup for now.";
const FROM_REQUIRED = "A From address is required when an SMTP host is set.";
const NOT_WHOLE = "Next number, padding and port have to be whole numbers.";

function defaults(guess: LocaleGuess): SetupValues {
  return {
    name: "",
    email: "",
    address: "",
    currency: guess.currency,
    dateFormat: guess.dateFormat,
    numberFormat: guess.numberFormat,
    prefix: "INV-",
    next: "1",
    padding: "4",
    host: "",
    port: "587",
    username: "",
    encryption: "starttls",
    password: "",
    fromName: "",
    fromEmail: "",
  };
}

function Section({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <section className="rounded-2xl border border-line bg-paper p-6 shadow-[0_1px_2px_rgb(24_23_31/0.04)]">
      <h2 className="text-[17px] font-semibold text-ink">{title}</h2>
      <p className="mt-1 text-[13px] leading-relaxed text-muted">{description}</p>
      <div className="mt-5">{children}</div>
    </section>
  );
}

/** Fields longer than the backend keeps, as they will be sent, in the order of the screen. */
function lengthProblems(v: SetupValues, withEmail: boolean): [keyof SetupValues, string][] {
  const fields: [keyof SetupValues, string, string, number][] = [
    ["name", "Business name", v.name.trim(), SHORT_TEXT],
    ["email", "Email", v.email.trim(), SHORT_TEXT],
    ["address", "Address", v.address.trim(), LONG_TEXT],
    ["prefix", "Prefix", v.prefix, SHORT_TEXT],
  ];
  if (withEmail) {
    fields.push(
      ["host", "Host", v.host.trim(), SHORT_TEXT],
      ["username", "Username", v.username.trim(), SHORT_TEXT],
      ["fromName", "From name", v.fromName.trim(), SHORT_TEXT],
      ["fromEmail", "From email", v.fromEmail.trim(), SHORT_TEXT],
    );
  }
  return fields.flatMap(([field, label, text, limit]) => {
    const message = tooLong(label, text, limit);
    return message ? [[field, message] as [keyof SetupValues, string]] : [];
  });
}

/** The setup writes, one after another; those that succeeded stay when a later one fails. */
async function writeSetup(
  v: SetupValues,
  numbers: { nextNumber: number; paddingNumber: number; port: number | null },
): Promise<void> {
  await bridge.settings.SaveCompany({
    name: v.name.trim(),
    email: v.email.trim(),
    address: v.address.trim(),
    phone: "",
    website: "",
    taxId: "",
    logoPath: "",
    paymentDetails: "",
    paymentLinkUrl: "",
    ...NO_COMPANY_EINVOICE_FIELDS,
  });
  await bridge.settings.SaveRegional({
    dateFormat: v.dateFormat,
    defaultCurrency: v.currency.trim().toUpperCase(),
    numberFormat: v.numberFormat,
  });
  await bridge.settings.SaveInvoiceNumberConfig({
    prefix: v.prefix,
    next: numbers.nextNumber,
    padding: numbers.paddingNumber,
    footerText: "",
    defaultPaymentDays: 14,
    paymentCode: true,
    lockOnceSent: false,
    creditNotePrefix: "CN-",
    creditNoteNext: 1,
    creditNotePadding: 4,
  });
  if (numbers.port !== null) {
    await bridge.email.SaveConfig({
      host: v.host.trim(),
      port: numbers.port,
      username: v.username.trim(),
      password: v.password,
      encryption: v.encryption,
      fromName: v.fromName.trim(),
      fromEmail: v.fromEmail.trim(),
      clearPassword: false,
    });
  }
  await bridge.settings.MarkOnboardingComplete();
}

/** The first-run screen: business details, regional formats, numbering and optional e-mail. */
export function SetupScreen({ onClose }: { onClose: () => void }) {
  const guess = useMemo(() => guessLocale(), []);
  const { data: info } = useQuery(queries.appInfo());
  const { register, handleSubmit, control, setValue, setError, clearErrors, setFocus, formState } =
    useForm<SetupValues>({ defaultValues: defaults(guess) });
  const errors = formState.errors;
  const [emailOpen, setEmailOpen] = useState(false);
  const { running: busy, run } = useInFlight<"saving" | "skipping">();

  // Before the first paint, so the opening frame already shows the focus.
  useLayoutEffect(() => setFocus("name"), [setFocus]);

  const [name, prefix, next, padding] = useWatch({ control, name: ["name", "prefix", "next", "padding"] });
  const preview = numberingPreview(prefix, next, padding);

  const encryption = register("encryption", {
    onChange: (e: ChangeEvent<HTMLSelectElement>) => setValue("port", PORT_FOR[e.target.value] ?? ""),
  });

  async function save(v: SetupValues) {
    clearErrors();
    if (v.name.trim() === "") {
      setError("name", { message: NAME_REQUIRED }, { shouldFocus: true });
      return;
    }
    const withEmail = emailOpen && v.host.trim() !== "";
    if (withEmail && v.fromEmail.trim() === "") {
      setError("fromEmail", { message: FROM_REQUIRED }, { shouldFocus: true });
      return;
    }
    const tooLongFields = lengthProblems(v, withEmail);
    if (tooLongFields.length > 0) {
      tooLongFields.forEach(([field, message], i) => setError(field, { message }, { shouldFocus: i === 0 }));
      return;
    }
    const nextNumber = parseWholeNumber(v.next);
    const paddingNumber = parseWholeNumber(v.padding);
    const port = withEmail ? parseWholeNumber(v.port) : 0;
    if (nextNumber === null || paddingNumber === null || port === null) {
      notifyFailure(FAILED, NOT_WHOLE);
      return;
    }

    const saved = await run("saving", async () => {
      try {
        await writeSetup(v, { nextNumber, paddingNumber, port: withEmail ? port : null });
        return true;
      } catch (err) {
        notifyFailure(FAILED, errorText(err));
        return false;
      }
    });
    if (!saved) return;
    notifySuccess("Setup saved", "You can change any of it in Settings.");
    onClose();
  }

  async function skip() {
    const skipped = await run("skipping", async () => {
      try {
        await bridge.settings.MarkOnboardingComplete();
        return true;
      } catch (err) {
        notifyError(err);
        return false;
      }
    });
    if (skipped) onClose();
  }

  return (
    <div className="h-full overflow-y-auto bg-canvas">
      <form noValidate onSubmit={handleSubmit(save)} aria-labelledby="setup-title" className="flex min-h-full flex-col">
        <div className="mx-auto w-full max-w-[720px] flex-1 px-8 pt-8 pb-8">
          <img src={logo} alt="Ledgora" className="h-8 w-auto" draggable={false} />
          <h1 id="setup-title" className="mt-7 text-[30px] leading-tight font-semibold tracking-[-0.015em] text-ink">
            Welcome to Ledgora
          </h1>
          <p className="mt-2 max-w-[560px] text-[15px] leading-relaxed text-ink-soft">
            A minute of setup so your first invoice goes out correct. You can change any of this later in Settings.
          </p>

          <div className="mt-8 flex flex-col gap-5">
            <Section
              title="Your business"
              description="This is the letterhead on every invoice and statement you send."
            >
              <div className="grid grid-cols-2 gap-x-4 gap-y-4">
                <Field label="Business name *" error={errors.name?.message}>
                  <Input autoComplete="organization" placeholder="Your business name" {...register("name")} />
                </Field>
                <Field label="Email" error={errors.email?.message}>
                  <Input
                    type="email"
                    autoComplete="email"
                    placeholder="hello@yourbusiness.com"
                    {...register("email")}
                  />
                </Field>
                <Field label="Address" error={errors.address?.message} className="col-span-2">
                  <Textarea
                    rows={3}
                    placeholder={"1 Acme Plaza\nSuite 200\nCity, State 12345"}
                    {...register("address")}
                  />
                </Field>
              </div>
            </Section>

            <Section
              title="Invoicing"
              description="Currency and numbering for new invoices. Numbering is hard to change once you have issued invoices."
            >
              <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4">
                <Field
                  label="Default currency"
                  hint={guess.region ? `Guessed from your system region (${guess.region}).` : undefined}
                >
                  <CurrencyInput placeholder="USD" {...register("currency")} />
                </Field>
                <Field label="Date format">
                  <Select {...register("dateFormat")}>
                    <option value="YYYY-MM-DD">YYYY-MM-DD (e.g. 2026-05-07)</option>
                    <option value="DD/MM/YYYY">DD/MM/YYYY (e.g. 07/05/2026)</option>
                    <option value="MM/DD/YYYY">MM/DD/YYYY (e.g. 05/07/2026)</option>
                  </Select>
                </Field>
                <Field
                  label="Number format"
                  hint="Used on screen and on every PDF, so an amount reads the same in both."
                >
                  <Select {...register("numberFormat")}>
                    <option value="1,234.56">1,234.56</option>
                    <option value="1.234,56">1.234,56</option>
                    <option value="1 234,56">1 234,56</option>
                  </Select>
                </Field>
                <Field label="Prefix" error={errors.prefix?.message}>
                  <Input autoComplete="off" spellCheck={false} className="font-mono" {...register("prefix")} />
                </Field>
                <Field label="Next number">
                  <Input type="number" min={1} inputMode="numeric" className="tabular" {...register("next")} />
                </Field>
                <Field label="Padding (digits)">
                  <Input
                    type="number"
                    min={1}
                    max={10}
                    inputMode="numeric"
                    className="tabular"
                    {...register("padding")}
                  />
                </Field>
              </div>
              <p aria-live="polite" className="mt-4 flex min-h-8 items-center text-[13px] text-ink-soft">
                {preview !== null ? (
                  <span>
                    Your first invoice will be numbered{" "}
                    <span className="ml-1 rounded-md bg-accent-soft px-2 py-1 font-mono text-[13px] font-medium text-accent-deep">
                      {preview}
                    </span>
                  </span>
                ) : null}
              </p>
            </Section>

            <section className="rounded-2xl border border-line bg-paper shadow-[0_1px_2px_rgb(24_23_31/0.04)]">
              <button
                type="button"
                aria-expanded={emailOpen}
                aria-controls="setup-email"
                onClick={() => setEmailOpen((open) => !open)}
                className="flex w-full items-start gap-3 rounded-2xl p-6 text-left"
              >
                <span className="mt-0.5 flex size-8 shrink-0 items-center justify-center rounded-lg bg-accent-soft text-accent">
                  <Mail aria-hidden="true" className="size-4" />
                </span>
                <span className="min-w-0 flex-1">
                  <span className="block font-display text-[17px] font-semibold text-ink">
                    Emailing invoices <span className="font-sans text-[13px] font-normal text-muted">(optional)</span>
                  </span>
                  <span className="mt-1 block text-[13px] leading-relaxed text-muted">
                    {emailOpen
                      ? "Your SMTP server. The password is stored in your OS keychain, never in the database."
                      : "Set up an SMTP server to send invoices from inside Ledgora. Skip it and you can still save and print PDFs."}
                  </span>
                </span>
                <ChevronDown
                  aria-hidden="true"
                  className={cn("mt-1.5 size-4 shrink-0 text-muted transition-transform", emailOpen && "rotate-180")}
                />
              </button>
              {emailOpen && (
                <div id="setup-email" className="border-t border-line px-6 pt-5 pb-6">
                  <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4">
                    <Field label="Host" error={errors.host?.message}>
                      <Input
                        autoComplete="off"
                        spellCheck={false}
                        placeholder="smtp.example.com"
                        {...register("host")}
                      />
                    </Field>
                    <Field label="Port">
                      <Input
                        type="number"
                        min={1}
                        max={65535}
                        inputMode="numeric"
                        className="tabular"
                        {...register("port")}
                      />
                    </Field>
                    <Field label="Username" error={errors.username?.message}>
                      <Input
                        autoComplete="off"
                        spellCheck={false}
                        placeholder="you@example.com"
                        {...register("username")}
                      />
                    </Field>
                    <Field label="Encryption">
                      <Select {...encryption}>
                        <option value="starttls">STARTTLS (port 587)</option>
                        <option value="tls">TLS / SSL (port 465)</option>
                        <option value="none">None (insecure)</option>
                      </Select>
                    </Field>
                    <Field
                      label="Password"
                      className="col-span-2"
                      hint="Saved in your OS keychain (Windows Credential Manager / macOS Keychain / libsecret)."
                    >
                      <Input
                        type="password"
                        autoComplete="new-password"
                        placeholder="SMTP password"
                        {...register("password")}
                      />
                    </Field>
                    <Field label="From name" error={errors.fromName?.message}>
                      <Input autoComplete="off" placeholder={name.trim() || "Acme Co"} {...register("fromName")} />
                    </Field>
                    <Field label="From email" error={errors.fromEmail?.message}>
                      <Input
                        type="email"
                        autoComplete="off"
                        placeholder="billing@example.com"
                        {...register("fromEmail")}
                      />
                    </Field>
                  </div>
                  <p className="mt-4 text-[13px] text-muted">
                    You can send a test email from Settings → Email once you are in.
                  </p>
                </div>
              )}
            </section>
          </div>

          <p id="app-info" className="mt-6 flex min-h-5 items-center gap-2 text-[12.5px] text-muted">
            {info ? (
              <>
                <HardDrive aria-hidden="true" className="size-3.5 shrink-0 text-faint" />
                <span>
                  Your data stays on this computer, in{" "}
                  <span data-field="dataDir" className="font-mono text-[12px] text-ink-soft">
                    {info.dataDir}
                  </span>
                </span>
              </>
            ) : null}
          </p>
        </div>

        <footer className="sticky bottom-0 border-t border-line bg-paper/95 backdrop-blur">
          <div className="mx-auto flex h-16 w-full max-w-[720px] items-center gap-4 px-8">
            <Button variant="ghost" disabled={busy !== null} onClick={() => void skip()}>
              Skip for now
            </Button>
            <p className="ml-auto text-[13px] text-muted">Everything here lives in Settings afterwards.</p>
            <Button type="submit" variant="accent" disabled={busy !== null} className="min-w-[152px]">
              {busy === "saving" ? "Saving…" : "Save and continue"}
            </Button>
          </div>
        </footer>
      </form>
    </div>
  );
}
