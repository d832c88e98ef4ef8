import { useCallback, useRef } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";

export interface RowWindowOptions {
  /** Rows in the whole table. */
  count: number;
  /** Every row's height: rows are placed without measuring them. */
  rowHeight: number;
  /** Rows kept in the page beyond either edge of the view. */
  overscan: number;
}

/**
 * The rows of a long table that are in the page: those in view and a few
 * either side, with the space the others take above and below them. Rows
 * are keyed by position.
 */
export function useRowWindow({ count, rowHeight, overscan }: RowWindowOptions) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const estimateSize = useCallback(() => rowHeight, [rowHeight]);
  // eslint-disable-next-line react-hooks/incompatible-library -- the build has no React Compiler, so nothing memoises the virtualiser's functions
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize,
    overscan,
  });
  const items = virtualizer.getVirtualItems();
  const size = virtualizer.getTotalSize();
  return {
    scrollRef,
    items,
    before: items.length > 0 ? items[0].start : 0,
    after: items.length > 0 ? size - items[items.length - 1].end : 0,
  };
}

export type RowWindow = ReturnType<typeof useRowWindow>;
