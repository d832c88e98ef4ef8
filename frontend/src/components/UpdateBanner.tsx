import { useEffect, useReducer, useRef } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Download } from "lucide-react";
import * as bridge from "../lib/bridge";
import { cn } from "../lib/cn";
import { notifyError } from "../lib/notify";
import { PRODUCT_DOMAIN } from "../lib/product";
import { keys, queries } from "../lib/queries";
import { readFlag, setFlag, updateDismissedKey } from "../lib/storage";

const withoutV = (v: string) => v.replace(/^v/, "");

/** Offers a newer version at the top of the frame. */
export function UpdateBanner() {
  const client = useQueryClient();
  const checked = useRef(false);
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const { data: status } = useQuery(queries.updates());
  const install = useMutation({
    mutationFn: bridge.updates.Install,
    onError: (err) => {
      notifyError(err);
      void client.invalidateQueries({ queryKey: keys.updates() });
    },
  });

  useEffect(() => {
    if (checked.current) return;
    checked.current = true;
    bridge.updates.Check().then(
      () => void client.invalidateQueries({ queryKey: keys.updates() }),
      () => undefined, // a failed check shows nothing
    );
  }, [client]);

  if (!status || status.updateAvailable !== true) return null;
  const latest = status.latest ?? "";
  const required = status.updateRequired === true;
  const installing = install.isPending || install.isSuccess;
  if (readFlag(updateDismissedKey(latest)) && !required && !installing) return null;

  const version = "v" + withoutV(latest);
  let text: string;
  if (install.isSuccess) text = `Installing Ledgora ${version}. Ledgora will close and open again in a few seconds.`;
  else if (install.isPending) text = `Downloading Ledgora ${version}...`;
  else if (status.installFailed)
    text = `The update to ${version} did not finish. Click Download to install it from ${PRODUCT_DOMAIN}.`;
  else
    text =
      `Ledgora ${version} ${required ? "is a recommended update" : "is available"}` +
      (status.current ? ` (you have v${withoutV(status.current)})` : "") +
      ".";

  const open = (url: string) => void bridge.app.OpenURL(url).catch(notifyError);
  const button =
    "inline-flex h-7 items-center gap-1.5 rounded-md px-2.5 text-[12.5px] font-medium transition-colors disabled:opacity-50";

  return (
    <div
      role="status"
      className={cn(
        "flex h-11 shrink-0 items-center gap-3 px-5 text-[13px] text-white",
        required ? "bg-danger" : "bg-accent",
      )}
    >
      <Download aria-hidden="true" className="size-4 shrink-0 opacity-90" />
      <p className="min-w-0 flex-1 truncate font-medium">{text}</p>
      {!installing && (
        <div className="flex shrink-0 items-center gap-1.5">
          {status.releaseNotes ? (
            <button
              type="button"
              className={cn(button, "text-white/90 hover:text-white hover:underline")}
              onClick={() => open(status.releaseNotes)}
            >
              Release notes
            </button>
          ) : null}
          {status.canInstall ? (
            <button
              type="button"
              className={cn(button, "bg-white text-ink hover:bg-white/90")}
              onClick={() => install.mutate()}
            >
              Install update
            </button>
          ) : null}
          {status.downloadUrl && (!status.canInstall || install.isError) ? (
            <button
              type="button"
              className={cn(button, "bg-white/15 text-white hover:bg-white/25")}
              onClick={() => open(status.downloadUrl)}
            >
              Download
            </button>
          ) : null}
          {!required ? (
            <button
              type="button"
              className={cn(button, "text-white/85 hover:bg-white/15 hover:text-white")}
              onClick={() => {
                setFlag(updateDismissedKey(latest));
                rerender();
              }}
            >
              Dismiss
            </button>
          ) : null}
        </div>
      )}
    </div>
  );
}
