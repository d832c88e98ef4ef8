// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, screen } from "@testing-library/react";
import { useEffect, useState } from "react";
import type { BrandPreview } from "../../../lib/bridge";
import { BackendError, installBridge } from "../../../test/fakeBridge";
import { renderWithProviders } from "../../../test/render";
import { recordingDrawer, storedSettings } from "../settingsBackend.fixture";
import { InvoicePreview } from "./InvoicePreview";

const drawing = vi.hoisted(() => ({
  current: null as null | ReturnType<typeof import("../settingsBackend.fixture").recordingDrawer>,
}));
vi.mock("./pageDrawer", () => ({
  loadPageDrawer: () =>
    drawing.current ? Promise.resolve(drawing.current.drawer) : Promise.reject(new Error("no PDF library")),
}));

function input(name: string): BrandPreview {
  return { company: { ...storedSettings().company, name }, accentColor: "#5b48cc", logoSize: "small" };
}

/** The preview's bytes: the business name, so a drawing tells which input it came from. */
const pdfOf = (preview: BrandPreview) => btoa(preview.company.name);

const form: { change: (next: BrandPreview | null) => void } = { change: () => {} };
/** Stands in for the form: the test changes the input as typing would. */
function Harness() {
  const [value, setValue] = useState<BrandPreview | null>(null);
  useEffect(() => {
    form.change = setValue;
  }, []);
  return <InvoicePreview input={value} />;
}

/** Moves the clock, then lets the replies and renders that were due settle. */
async function advance(ms: number) {
  await act(() => vi.advanceTimersByTimeAsync(ms));
  for (let i = 0; i < 5; i++) await act(() => vi.advanceTimersByTimeAsync(0));
}
const type = (name: string) => act(() => form.change(input(name)));
const canvas = () => screen.getByTestId("invoice-preview") as HTMLCanvasElement;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  drawing.current = recordingDrawer();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("invoice preview", () => {
  it("asks for a picture 300 ms after the last change and nothing while idle", async () => {
    const bridge = installBridge({ "main.App.PreviewInvoicePDF": (p) => pdfOf(p as BrandPreview) });
    const previews = () => bridge.calls.filter((c) => c.path === "main.App.PreviewInvoicePDF");
    renderWithProviders(<Harness />);
    await advance(1000);
    expect(previews()).toHaveLength(0);

    for (const name of ["A", "Ac", "Acm"]) {
      await type(name);
      await advance(100);
    }
    await type("Acme");
    await advance(299);
    expect(previews()).toHaveLength(0);
    await advance(1);
    expect(previews().map((c) => (c.args[0] as BrandPreview).company.name)).toEqual(["Acme"]);

    await advance(10_000);
    expect(previews()).toHaveLength(1);
    expect(drawing.current!.draws.map((d) => d.pdf)).toEqual(["Acme"]);
  });

  it("never shows an older picture over a newer one", async () => {
    const held: Record<string, (pdf: string) => void> = {};
    installBridge({
      "main.App.PreviewInvoicePDF": (p) => {
        const name = (p as BrandPreview).company.name;
        return name === "Old" ? new Promise((resolve) => (held[name] = resolve)) : pdfOf(p as BrandPreview);
      },
    });
    const { draws } = drawing.current!;
    renderWithProviders(<Harness />);

    // The first picture is on screen.
    await type("First");
    await advance(300);
    draws[0].finish();
    await advance(0);
    expect(canvas().classList.contains("hidden")).toBe(false);

    // "Old" is slow to come back; "Newest" overtakes it.
    await type("Old");
    await advance(300);
    expect(canvas().classList.contains("opacity-80")).toBe(true);
    await type("Newest");
    await advance(300);
    expect(draws.map((d) => d.pdf)).toEqual(["First", "Newest"]);
    held.Old(btoa("Old"));
    await advance(0);
    expect(draws.map((d) => d.pdf)).toEqual(["First", "Newest"]);
  });

  it("keeps the newest drawing when an older one finishes late", async () => {
    installBridge({ "main.App.PreviewInvoicePDF": (p) => pdfOf(p as BrandPreview) });
    const { draws } = drawing.current!;
    renderWithProviders(<Harness />);
    await type("One");
    await advance(300);
    await type("Second");
    await advance(300);
    expect(draws.map((d) => [d.pdf, d.signal.aborted])).toEqual([
      ["One", true],
      ["Second", false],
    ]);
    draws[1].finish();
    await advance(0);
    draws[0].finish();
    await advance(0);
    expect(canvas().height).toBe(100 * "Second".length);
  });

  it("asks the backend for nothing when pictures cannot be drawn at all", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    drawing.current = null;
    const bridge = installBridge({ "main.App.PreviewInvoicePDF": (p) => pdfOf(p as BrandPreview) });
    renderWithProviders(<Harness />);
    await type("Acme");
    await advance(1000);
    expect(screen.getByText("The preview could not be drawn here. Your invoices are not affected.")).toBeTruthy();
    expect(bridge.calls).toHaveLength(0);
    expect(warn).toHaveBeenCalledWith("invoice preview failed to render", expect.any(Error));
    warn.mockRestore();
  });

  it.each([
    [
      "the backend cannot make it",
      () => Promise.reject(new BackendError("preview is not available")),
      "The preview could not be made: Preview is not available",
    ],
    [
      "it cannot be drawn",
      (p: unknown) => pdfOf(p as BrandPreview),
      "The preview could not be drawn here. Your invoices are not affected.",
    ],
  ])("says so when %s", async (_, answer, message) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    installBridge({ "main.App.PreviewInvoicePDF": answer });
    renderWithProviders(<Harness />);
    await type("Acme");
    await advance(300);
    drawing.current!.draws[0]?.fail(new Error("bad page"));
    await advance(0);
    expect(screen.getByText(message)).toBeTruthy();
    expect(screen.queryByText("Loading preview…")).toBeNull();
    if (drawing.current!.draws.length > 0)
      expect(warn).toHaveBeenCalledWith("invoice preview failed to render", expect.any(Error));
    warn.mockRestore();
  });
});
