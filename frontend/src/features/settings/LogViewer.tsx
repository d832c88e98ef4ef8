import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Button } from "../../components/Button";
import { errorText } from "../../lib/errors";
import { queries } from "../../lib/queries";

/** The log's last lines, read only when asked for. */
export function LogViewer() {
  const [open, setOpen] = useState(false);
  const { data, error, isFetching, refetch } = useQuery(queries.logTail());

  const text = error ? `Failed to read log: ${errorText(error)}` : data || (isFetching ? "" : "(empty)");
  return (
    <div className="mt-4 flex flex-col gap-2">
      <div className="flex gap-2">
        <Button
          size="sm"
          variant="outline"
          disabled={isFetching}
          aria-expanded={open}
          aria-controls="settings-log"
          onClick={() => {
            if (!open) void refetch();
            setOpen(!open);
          }}
        >
          {open ? "Hide log" : "View log"}
        </Button>
        {open ? (
          <Button size="sm" variant="ghost" disabled={isFetching} onClick={() => void refetch()}>
            Refresh
          </Button>
        ) : null}
      </div>
      {open ? (
        <pre
          id="settings-log"
          tabIndex={0}
          aria-label="Log file"
          aria-busy={isFetching}
          className="max-h-80 overflow-auto rounded-lg border border-line bg-canvas p-3 font-mono text-[11.5px] leading-relaxed whitespace-pre-wrap text-ink-soft"
        >
          {text}
        </pre>
      ) : null}
    </div>
  );
}
