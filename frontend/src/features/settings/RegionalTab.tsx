import { useQuery } from "@tanstack/react-query";
import { useForm } from "react-hook-form";
import { CurrencyInput, Field, Select } from "../../components/Field";
import * as bridge from "../../lib/bridge";
import type { RegionalSettings } from "../../lib/bridge";
import { useInFlight } from "../../lib/inFlight";
import { keys, queries } from "../../lib/queries";
import { Loading, SaveBar, Section, TabBody, useSettingsWrite } from "./parts";

export function RegionalTab() {
  const { data } = useQuery(queries.regional());
  if (!data) return <Loading />;
  return <RegionalForm stored={data} />;
}

function RegionalForm({ stored }: { stored: RegionalSettings }) {
  const { register, handleSubmit } = useForm<RegionalSettings>({ defaultValues: stored });
  const write = useSettingsWrite();
  const { busy, run } = useInFlight();

  const save = (v: RegionalSettings) =>
    run("busy", () => write(() => bridge.settings.SaveRegional(v), "Regional settings saved", [keys.regional()]));

  return (
    <form noValidate onSubmit={handleSubmit(save)}>
      <TabBody>
        <Section
          title="Regional preferences"
          description="How dates and amounts are written, and what currency new customers default to. The same choices apply on screen and on the PDFs you send."
        >
          <div className="grid grid-cols-3 items-start gap-x-4 gap-y-4">
            <Field label="Date format">
              <Select defaultValue={stored.dateFormat} {...register("dateFormat")}>
                <option value="YYYY-MM-DD">YYYY-MM-DD (e.g. 2026-05-07)</option>
                <option value="DD/MM/YYYY">DD/MM/YYYY (e.g. 07/05/2026)</option>
                <option value="MM/DD/YYYY">MM/DD/YYYY (e.g. 05/07/2026)</option>
              </Select>
            </Field>
            <Field label="Number format">
              <Select defaultValue={stored.numberFormat} {...register("numberFormat")}>
                <option value="1,234.56">1,234.56</option>
                <option value="1.234,56">1.234,56</option>
                <option value="1 234,56">1 234,56</option>
              </Select>
            </Field>
            <Field label="Default currency">
              <CurrencyInput placeholder="USD" {...register("defaultCurrency")} />
            </Field>
          </div>
        </Section>
        <SaveBar saving={busy} />
      </TabBody>
    </form>
  );
}
