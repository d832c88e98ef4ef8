// Draws page one of a PDF onto a canvas. Loaded on first use, so the PDF
// library stays out of the start-up bundle.

export interface PageDrawer {
  /**
   * Renders page 1 of `pdf` into `canvas`, `cssWidth` CSS pixels wide at the
   * display's pixel ratio. An aborted signal stops the rendering.
   */
  draw(pdf: Uint8Array, canvas: HTMLCanvasElement, cssWidth: number, signal: AbortSignal): Promise<void>;
}

export class NoPdfLibrary extends Error {
  constructor() {
    super("no PDF library is bundled with this build");
  }
}

export function loadPageDrawer(): Promise<PageDrawer> {
  // The PDF library is not among the interface's packages yet.
  return Promise.reject(new NoPdfLibrary());
}
