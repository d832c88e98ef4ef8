import type { ReactNode } from "react";
import { errorText } from "../lib/errors";

export interface ListStateProps {
  isLoading: boolean;
  error: unknown;
  isEmpty: boolean;
  empty: ReactNode;
  children: ReactNode;
}

/** Loading, failed and empty states shared by the list screens. */
export function ListState({ isLoading, error, isEmpty, empty, children }: ListStateProps) {
  if (isLoading) {
    return <div className="flex min-h-40 items-center justify-center text-sm text-muted">Loading…</div>;
  }
  if (error) {
    return (
      <div role="alert" className="flex min-h-40 items-center justify-center px-6 text-center text-sm text-danger">
        {errorText(error)}
      </div>
    );
  }
  if (isEmpty) {
    return <div className="flex min-h-40 items-center justify-center px-6 text-center text-sm text-muted">{empty}</div>;
  }
  return <>{children}</>;
}
