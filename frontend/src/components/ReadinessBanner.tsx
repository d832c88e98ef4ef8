import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useNavigate } from "react-router";
import { AlertTriangle, Info } from "lucide-react";
import { joinLabels } from "../lib/format";
import { queries } from "../lib/queries";
import { READINESS_ADVISORY_DISMISSED, readFlag, setFlag } from "../lib/storage";
import { Button } from "./Button";

/** Says what keeps invoices from going out, under the header of the invoicing screens. */
export function ReadinessBanner() {
  const { data } = useQuery(queries.readiness());
  const navigate = useNavigate();
  const [dismissed, setDismissed] = useState(() => readFlag(READINESS_ADVISORY_DISMISSED));
  if (!data) return null;

  const fix = (tab: string) => navigate(`/settings?tab=${encodeURIComponent(tab)}`);

  if (data.blocking.length > 0) {
    const first = data.blocking[0];
    return (
      <div
        role="alert"
        className="mx-8 mt-5 flex min-h-[52px] items-center gap-3 rounded-xl border border-danger/25 bg-danger-soft px-4 py-2 text-[13px]"
      >
        <AlertTriangle aria-hidden="true" className="size-4 shrink-0 text-danger" />
        <p className="min-w-0 flex-1 leading-snug">
          <span className="font-semibold text-danger-deep">
            You can't send invoices yet. Add {joinLabels(data.blocking.map((g) => g.label))} first.
          </span>
          <span className="ml-2 hidden text-ink-soft xl:inline">{first.detail}</span>
        </p>
        <Button size="sm" variant="outline" onClick={() => fix(first.tab)}>
          Fix in Settings
        </Button>
      </div>
    );
  }

  if (data.advisory.length > 0 && !dismissed) {
    const first = data.advisory[0];
    return (
      <div
        role="status"
        className="mx-8 mt-5 flex min-h-[52px] items-center gap-3 rounded-xl border border-warning/30 bg-warning-soft px-4 py-2 text-[13px]"
      >
        <Info aria-hidden="true" className="size-4 shrink-0 text-warning" />
        <p className="min-w-0 flex-1 leading-snug">
          <span className="font-semibold text-[#92400e]">
            Your invoices are missing {joinLabels(data.advisory.map((g) => g.label))}.
          </span>
          <span className="ml-2 hidden text-ink-soft xl:inline">{first.detail}</span>
        </p>
        <Button size="sm" variant="outline" onClick={() => fix(first.tab)}>
          Fix in Settings
        </Button>
        <Button
          size="sm"
          variant="ghost"
          onClick={() => {
            setFlag(READINESS_ADVISORY_DISMISSED);
            setDismissed(true);
          }}
        >
          Dismiss
        </Button>
      </div>
    );
  }
  return null;
}
