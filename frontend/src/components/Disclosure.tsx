import { useState, type ReactNode } from "react";
import { ChevronDown, ChevronRight } from "lucide-react";
import { cn } from "../lib/cn";

export interface DisclosureProps {
  title: string;
  /** Open from the start, as when something inside is filled. */
  defaultOpen: boolean;
  className?: string;
  children: ReactNode;
}

/** A titled block of fields that few need, closed until asked for; its contents exist only while open. */
export function Disclosure({ title, defaultOpen, className, children }: DisclosureProps) {
  const [open, setOpen] = useState(defaultOpen);
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <div className={cn("min-w-0", className)}>
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex items-center gap-1 text-[13px] font-medium text-ink-soft hover:text-ink"
      >
        <Chevron aria-hidden="true" className="size-4" />
        {title}
      </button>
      {open ? <div className="mt-4">{children}</div> : null}
    </div>
  );
}
