import type { ReactNode } from "react";
import { Hammer } from "lucide-react";

/** Stands in for a screen that is not built yet, so the route still leads somewhere honest. */
export function Unfinished({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <section
      aria-label="Not finished yet"
      className="mx-8 my-6 flex flex-col items-center rounded-2xl border border-dashed border-line-strong bg-canvas/60 px-8 py-14 text-center"
    >
      <span className="flex size-11 items-center justify-center rounded-full bg-accent-soft text-accent">
        <Hammer aria-hidden="true" className="size-5" />
      </span>
      <h2 className="mt-4 text-[17px] font-semibold text-ink">{title}</h2>
      <p className="mt-1.5 max-w-md text-[13.5px] leading-relaxed text-muted">
        {children ?? "This screen is not finished yet. It arrives in an upcoming version of Ledgora."}
      </p>
    </section>
  );
}
