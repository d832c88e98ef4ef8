import { useQuery } from "@tanstack/react-query";
import type { ChangeEvent } from "react";
import { useForm, useWatch } from "react-hook-form";
import { Button } from "../../components/Button";
import { Field, Input, Select } from "../../components/Field";
import * as bridge from "../../lib/bridge";
import type { EmailConfig, EmailSaveConfigInput } from "../../lib/bridge";
import { errorText } from "../../lib/errors";
import { parseWholeNumber } from "../../lib/format";
import { useInFlight } from "../../lib/inFlight";
import { notifyFailure, notifySuccess } from "../../lib/notify";
import { keys, queries } from "../../lib/queries";
import { Loading, Section, TabBody, useSettingsWrite, wholeNumberInput } from "./parts";

interface EmailValues {
  host: string;
  port: string;
  username: string;
  password: string;
  encryption: string;
  fromName: string;
  fromEmail: string;
  clearPassword: boolean;
}

const PORT_FOR: Record<string, string> = { starttls: "587", tls: "465", none: "25" };

function toValues(c: EmailConfig): EmailValues {
  return {
    host: c.host,
    port: String(c.port),
    username: c.username,
    password: "",
    encryption: c.encryption || "starttls",
    fromName: c.fromName,
    fromEmail: c.fromEmail,
    clearPassword: false,
  };
}

export function EmailTab() {
  const { data } = useQuery(queries.emailConfig());
  if (!data) return <Loading />;
  return <EmailForm stored={data} hasPassword={data.hasPassword} />;
}

function EmailForm({ stored, hasPassword }: { stored: EmailConfig; hasPassword: boolean }) {
  const { register, handleSubmit, control, setValue, setError, clearErrors, formState } = useForm<EmailValues>({
    defaultValues: toValues(stored),
  });
  const clearing = useWatch({ control, name: "clearPassword" });
  const write = useSettingsWrite();
  const { running, run } = useInFlight<"saving" | "testing">();

  const encryption = register("encryption", {
    onChange: (e: ChangeEvent) => setValue("port", PORT_FOR[(e.target as HTMLSelectElement).value] ?? ""),
  });

  /** The input to send, or null when the port is not a whole number (and the user was told). */
  function input(v: EmailValues): EmailSaveConfigInput | null {
    clearErrors();
    const port = parseWholeNumber(v.port);
    if (port === null) {
      setError("port", { message: "Port has to be a whole number" }, { shouldFocus: true });
      notifyFailure("Port has to be a whole number", "Usually 587, 465 or 25.");
      return null;
    }
    // The password is never kept on screen once it has been handed over.
    setValue("password", "");
    setValue("clearPassword", false);
    // A disabled field reads as undefined; ticking "clear" sends no password either way.
    const password = v.clearPassword ? "" : (v.password ?? "");
    return { ...v, port, password };
  }

  const saveConfig = (config: EmailSaveConfigInput) =>
    write(() => bridge.email.SaveConfig(config), "Email settings saved", [keys.emailConfig()]);

  const save = (v: EmailValues) => {
    const config = input(v);
    if (config) void run("saving", () => saveConfig(config));
  };

  const saveAndTest = (v: EmailValues) => {
    const config = input(v);
    if (!config) return;
    void run("testing", async () => {
      if (!(await saveConfig(config))) return;
      try {
        await bridge.email.TestSend();
        notifySuccess("Test email sent", "Check your inbox.");
      } catch (err) {
        notifyFailure("Test email failed", errorText(err));
      }
    });
  };

  return (
    <form noValidate onSubmit={handleSubmit(save)}>
      <TabBody>
        <Section title="SMTP server" description="Used to send invoices and statements.">
          <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4">
            <Field label="Host">
              <Input autoComplete="off" spellCheck={false} placeholder="smtp.example.com" {...register("host")} />
            </Field>
            <Field label="Port" error={formState.errors.port?.message}>
              <Input {...wholeNumberInput} {...register("port")} />
            </Field>
            <Field label="Username">
              <Input autoComplete="off" spellCheck={false} placeholder="you@example.com" {...register("username")} />
            </Field>
            <Field label="Encryption">
              <Select defaultValue={stored.encryption || "starttls"} {...encryption}>
                <option value="starttls">STARTTLS (port 587)</option>
                <option value="tls">TLS / SSL (port 465)</option>
                <option value="none">None (insecure)</option>
              </Select>
            </Field>
            <Field label="Password" className="col-span-2">
              <Input
                type="password"
                autoComplete="new-password"
                disabled={clearing}
                placeholder={
                  hasPassword
                    ? "•••••••• (saved in OS keychain, leave blank to keep)"
                    : "SMTP password (saved in OS keychain)"
                }
                {...register("password")}
              />
            </Field>
            {hasPassword ? (
              <label className="col-span-2 flex items-center gap-2 text-[13px] text-ink-soft">
                <input type="checkbox" className="size-4 accent-accent" {...register("clearPassword")} />
                Clear the saved password
              </label>
            ) : null}
          </div>
        </Section>
        <Section title="From address" description="Appears in the From field of every email Ledgora sends.">
          <div className="grid grid-cols-2 items-start gap-x-4 gap-y-4">
            <Field label="From name">
              <Input autoComplete="off" placeholder="Acme Co" {...register("fromName")} />
            </Field>
            <Field label="From email">
              <Input type="email" autoComplete="off" placeholder="billing@example.com" {...register("fromEmail")} />
            </Field>
          </div>
        </Section>
        <div className="flex items-center justify-end gap-2 border-t border-line pt-4">
          <Button variant="outline" disabled={running !== null} onClick={() => void handleSubmit(saveAndTest)()}>
            {running === "testing" ? "Sending…" : "Save & send test email"}
          </Button>
          <Button type="submit" variant="accent" disabled={running !== null} className="min-w-[96px]">
            {running === "saving" ? "Saving…" : "Save"}
          </Button>
        </div>
      </TabBody>
    </form>
  );
}
