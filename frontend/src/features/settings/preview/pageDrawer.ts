// Draws page one of a PDF onto a canvas. Loaded on first use, so the PDF
// library stays out of the start-up bundle.

export interface PageDrawer {
  /**
   * Renders page 1 of `pdf` into `canvas`, `cssWidth` CSS pixels wide at the
   * display's pixel ratio. An aborted signal stops the rendering.
   */
  draw(pdf: Uint8Array, canvas: HTMLCanvasElement, cssWidth: number, signal: AbortSignal): Promise<void>;
}

let loaded: Promise<PageDrawer> | undefined;

export function loadPageDrawer(): Promise<PageDrawer> {
  loaded ??= load();
  return loaded;
}

async function load(): Promise<PageDrawer> {
  const [pdfjs, worker] = await Promise.all([
    import("pdfjs-dist"),
    // Served from the interface's own files, as the page's security policy wants.
    import("pdfjs-dist/build/pdf.worker.min.mjs?url"),
  ]);
  pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
  return {
    async draw(pdf, canvas, cssWidth, signal) {
      // The library takes over the buffer it is given; the caller keeps its own.
      const task = pdfjs.getDocument({ data: pdf.slice() });
      signal.addEventListener("abort", () => void task.destroy());
      const doc = await task.promise;
      try {
        const page = await doc.getPage(1);
        const scale = (cssWidth / page.getViewport({ scale: 1 }).width) * (window.devicePixelRatio || 1);
        const viewport = page.getViewport({ scale });
        canvas.width = Math.floor(viewport.width);
        canvas.height = Math.floor(viewport.height);
        const rendering = page.render({ canvas, canvasContext: canvas.getContext("2d")!, viewport });
        signal.addEventListener("abort", () => rendering.cancel());
        await rendering.promise;
      } finally {
        void task.destroy();
      }
    },
  };
}
