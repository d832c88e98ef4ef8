import type { ReactNode } from "react";
import { Search } from "lucide-react";
import { clip, SHORT_TEXT } from "../lib/limits";

export interface PageHeaderProps {
  title: string;
  description?: ReactNode;
  search?: {
    value: string;
    onChange: (value: string) => void;
    placeholder?: string;
  };
  actions?: ReactNode;
}

export function PageHeader({ title, description, search, actions }: PageHeaderProps) {
  return (
    <header className="flex min-h-[72px] items-center gap-4 border-b border-line px-8 py-4">
      <div className="min-w-0 flex-1">
        <h1 className="truncate text-[22px] leading-tight font-semibold tracking-[-0.01em] text-ink">{title}</h1>
        {description ? <p className="mt-0.5 truncate text-[13px] text-muted">{description}</p> : null}
      </div>
      {search ? (
        <div className="relative w-56 shrink-0 lg:w-64">
          <Search
            aria-hidden="true"
            className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-faint"
          />
          <input
            type="search"
            value={search.value}
            onChange={(e) => search.onChange(clip(e.target.value, SHORT_TEXT))}
            placeholder={search.placeholder ?? "Search"}
            aria-label={search.placeholder ?? "Search"}
            className="h-9 w-full rounded-lg border border-line-strong bg-paper pr-3 pl-9 text-sm shadow-xs placeholder:text-faint focus:border-accent focus:ring-3 focus:ring-accent/15"
          />
        </div>
      ) : null}
      {actions ? <div className="flex shrink-0 items-center gap-2">{actions}</div> : null}
    </header>
  );
}
