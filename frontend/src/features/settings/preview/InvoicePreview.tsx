import { useEffect, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import type { BrandPreview } from "../../../lib/bridge";
import { cn } from "../../../lib/cn";
import { NO_COMPANY_EINVOICE_FIELDS } from "../../../lib/company";
import { errorText } from "../../../lib/errors";
import { queries } from "../../../lib/queries";
import { loadPageDrawer, type PageDrawer } from "./pageDrawer";
import { useSettled } from "./useSettled";

export const PREVIEW_DELAY_MS = 300;
const FALLBACK_WIDTH = 360;
const DRAW_FAILED = "invoice preview failed to render";

function decodeBase64(text: string): Uint8Array {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

/** Swaps a finished off-screen picture into the visible canvas in one step, so nothing flickers. */
function showPicture(from: HTMLCanvasElement, to: HTMLCanvasElement) {
  to.width = from.width;
  to.height = from.height;
  to.getContext("2d")?.drawImage(from, 0, 0);
}

type DrawerState = { drawer: PageDrawer } | { failed: true } | null;

/**
 * The sample invoice drawn from what is on the form. `input` is null until
 * the settings it is made from have been read.
 */
export function InvoicePreview({ input }: { input: BrandPreview | null }) {
  const settled = useSettled(input, PREVIEW_DELAY_MS);
  const [drawerState, setDrawerState] = useState<DrawerState>(null);
  const drawer = drawerState && "drawer" in drawerState ? drawerState.drawer : null;
  const drawerFailed = drawerState !== null && "failed" in drawerState;

  useEffect(() => {
    let live = true;
    loadPageDrawer().then(
      (d) => live && setDrawerState({ drawer: d }),
      (err: unknown) => {
        console.warn(DRAW_FAILED, err);
        if (live) setDrawerState({ failed: true });
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const {
    data: pdf,
    error,
    isPlaceholderData,
    isFetching,
  } = useQuery({
    ...queries.invoicePreview(settled ?? emptyPreview),
    enabled: settled !== null && !drawerFailed,
  });

  const box = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const latest = useRef(0);
  const [drawFailed, setDrawFailed] = useState(false);
  const [drawn, setDrawn] = useState(false);

  useEffect(() => {
    if (!drawer || !pdf) return;
    // A newer picture cancels this one; the number guards against a late finish all the same.
    const mine = ++latest.current;
    const abort = new AbortController();
    const offscreen = document.createElement("canvas");
    const width = box.current?.clientWidth || FALLBACK_WIDTH;
    drawer.draw(decodeBase64(pdf), offscreen, width, abort.signal).then(
      () => {
        if (abort.signal.aborted || mine !== latest.current || !canvas.current) return;
        showPicture(offscreen, canvas.current);
        setDrawFailed(false);
        setDrawn(true);
      },
      (err: unknown) => {
        if (abort.signal.aborted || mine !== latest.current) return;
        console.warn(DRAW_FAILED, err);
        setDrawFailed(true);
      },
    );
    return () => abort.abort();
  }, [drawer, pdf]);

  const loading = !drawn && !drawFailed && !drawerFailed && !error;
  return (
    <div ref={box} className="w-full max-w-[560px]">
      {error ? (
        <p role="alert" className="text-[13px] text-danger">
          The preview could not be made: {errorText(error)}
        </p>
      ) : null}
      {loading ? <p className="text-[13px] text-muted">Loading preview…</p> : null}
      <canvas
        ref={canvas}
        role="img"
        aria-label="Preview of a sample invoice with your business details, logo and accent colour"
        data-testid="invoice-preview"
        className={cn(
          "w-full rounded-md border border-line bg-white transition-opacity",
          (!drawn || error) && "hidden",
          (isPlaceholderData || isFetching) && "opacity-80",
        )}
      />
      {drawFailed || drawerFailed ? (
        <p role="status" className="mt-2 text-[13px] text-muted">
          The preview could not be drawn here. Your invoices are not affected.
        </p>
      ) : null}
    </div>
  );
}

const emptyPreview: BrandPreview = {
  company: {
    name: "",
    email: "",
    phone: "",
    address: "",
    website: "",
    taxId: "",
    logoPath: "",
    paymentDetails: "",
    paymentLinkUrl: "",
    ...NO_COMPANY_EINVOICE_FIELDS,
  },
  accentColor: "",
  logoSize: "",
};
