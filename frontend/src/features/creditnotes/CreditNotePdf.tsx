// The credit note's PDF, drawn in the window: the program has no save or
// open of a credit note PDF of its own, so the backend's rendering is shown
// through the same drawing the settings' preview uses.
import { useEffect, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { FileText } from "lucide-react";
import { Button } from "../../components/Button";
import { Dialog } from "../../components/Dialog";
import * as bridge from "../../lib/bridge";
import type { CreditNote } from "../../lib/bridge";
import { errorText } from "../../lib/errors";
import { keys } from "../../lib/queries";
import { decodeBase64 } from "../../lib/base64";
import { loadPageDrawer } from "../settings/preview/pageDrawer";

const WIDTH = 640;

export function CreditNotePdfButton({ note }: { note: CreditNote }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button size="sm" variant="ghost" onClick={() => setOpen(true)}>
        <FileText aria-hidden="true" />
        Preview PDF
      </Button>
      <Dialog open={open} onOpenChange={setOpen} title={`Credit note ${note.number}`} width="lg">
        {open ? <PdfPage note={note} /> : null}
      </Dialog>
    </>
  );
}

function PdfPage({ note }: { note: CreditNote }) {
  const pdf = useQuery({
    queryKey: keys.creditNotePdf(note.id),
    queryFn: () => bridge.creditNotes.RenderPDF(note.id),
    gcTime: 0,
  });
  const canvas = useRef<HTMLCanvasElement>(null);
  const [drawError, setDrawError] = useState<unknown>(null);

  useEffect(() => {
    if (!pdf.data || !canvas.current) return;
    const abort = new AbortController();
    const target = canvas.current;
    loadPageDrawer()
      .then((drawer) => drawer.draw(decodeBase64(pdf.data), target, WIDTH, abort.signal))
      .catch((err: unknown) => !abort.signal.aborted && setDrawError(err));
    return () => abort.abort();
  }, [pdf.data]);

  const failure = pdf.error ?? drawError;
  if (failure) {
    return (
      <p role="alert" className="py-8 text-center text-sm text-danger">
        {errorText(failure)}
      </p>
    );
  }
  return (
    <div className="flex justify-center">
      {pdf.isPending ? <p className="py-8 text-sm text-muted">Rendering…</p> : null}
      <canvas ref={canvas} aria-label={`Page 1 of credit note ${note.number}`} className="w-full max-w-[640px]" />
    </div>
  );
}
