// Long lists read a page at a time: the count and the rows in view, never
// the whole list. The screen keeps one filter on show; a new filter's first
// page is read while the old rows stay up, then the new rows start at the
// top. Pages are read as they come into view, and after a jump (a dragged
// scroll bar) only once the view rests, so the pages flown past are never
// read.
import { useCallback, useEffect, useLayoutEffect, useState } from "react";
import { hashKey, useQueries, useQueryClient, type QueryKey, type UseQueryOptions } from "@tanstack/react-query";
import type { Page } from "./bridge";
import { useRowWindow, type RowWindow } from "./rowWindow";

/** Rows per read: a few screens' worth, so one or two pages cover the view. */
export const PAGE_SIZE = 100;
/** How long the view must rest after a jump before the pages there are read. */
export const SETTLE_MS = 120;
/** Rows beyond either edge of the view whose page is read ahead. */
const READ_AHEAD = 40;

/** The pages from `first` to `last`, both included. */
export interface PageSpan {
  first: number;
  last: number;
}

const TOP: PageSpan = { first: 0, last: 0 };

/** Scrolling moved on to the next page rather than jumping over some. */
function touching(a: PageSpan, b: PageSpan): boolean {
  return a.first <= b.last + 1 && a.last >= b.first - 1;
}

function sameSpan(a: PageSpan, b: PageSpan): boolean {
  return a.first === b.first && a.last === b.last;
}

const pageOf = (row: number) => Math.floor(row / PAGE_SIZE);

/**
 * At most `size` reads at once. A read whose page left the view before its
 * turn came (the query cancelled it through its signal) never starts.
 */
export class ReadSlots {
  private running = 0;
  private waiting: (() => void)[] = [];

  constructor(private readonly size: number) {}

  async run<T>(signal: AbortSignal, read: () => Promise<T>): Promise<T> {
    await this.take(signal);
    try {
      return await read();
    } finally {
      this.running--;
      this.waiting.shift()?.();
    }
  }

  private take(signal: AbortSignal): Promise<void> {
    if (signal.aborted) return Promise.reject(signal.reason);
    if (this.running < this.size) {
      this.running++;
      return Promise.resolve();
    }
    return new Promise((resolve, reject) => {
      const turn = () => {
        signal.removeEventListener("abort", leave);
        this.running++;
        resolve();
      };
      const leave = () => {
        this.waiting = this.waiting.filter((w) => w !== turn);
        reject(signal.reason);
      };
      this.waiting.push(turn);
      signal.addEventListener("abort", leave, { once: true });
    });
  }
}

export type PageQuery<F, T, K extends QueryKey> = (
  filter: F,
  index: number,
) => UseQueryOptions<Page<T>, Error, Page<T>, K>;

export interface PagedList<F, T> {
  /** The filter whose rows are on screen; it trails the asked-for one while that is read. */
  shown: F;
  /**
   * The key of the table showing the rows. A table at its top takes a new
   * result's rows in place; one scrolled down is built anew at its top.
   */
  tableKey: number;
  total: number;
  /** The row at a position in the whole list, or undefined while its page is being read. */
  rowAt: (index: number) => T | undefined;
  isLoading: boolean;
  error: unknown;
  /** The rows on screen belong to an earlier filter while the current one is read. */
  pending: boolean;
  /** The table says which pages are in view. */
  onView: (span: PageSpan) => void;
  /** The table says whether it stands at its top. */
  onTop: (atTop: boolean) => void;
}

export function usePagedList<F, T, K extends QueryKey>(filter: F, pageQuery: PageQuery<F, T, K>): PagedList<F, T> {
  const client = useQueryClient();
  const [shown, setShown] = useState(filter);
  const [inView, setInView] = useState(TOP);
  const [requested, setRequested] = useState(TOP);
  const [table, setTable] = useState({ key: 0, atTop: true });
  const switching = hashKey([filter]) !== hashKey([shown]);

  // A new filter's first page is asked for as soon as the filter is set,
  // rather than after the next frame, when the table's queries subscribe.
  // Once it is in, or has failed, the new filter goes on show.
  useLayoutEffect(() => {
    if (!switching) return;
    let live = true;
    const show = () => {
      if (!live) return;
      setShown(filter);
      setInView(TOP);
      setRequested(TOP);
      setTable((t) => (t.atTop ? t : { key: t.key + 1, atTop: true }));
    };
    client.ensureQueryData(pageQuery(filter, 0)).then(show, show);
    return () => {
      live = false;
    };
  }, [client, filter, pageQuery, switching]);

  // The first page is always read: it carries the count and is where a new filter starts.
  const indices = [0];
  for (let i = Math.max(1, requested.first); i <= requested.last; i++) indices.push(i);
  const queries = indices.map((i) => pageQuery(shown, i));
  // Watched too, so the page read for it is kept until it goes on show.
  if (switching) queries.push(pageQuery(filter, 0));
  const results = useQueries({ queries });

  const pages = new Map<number, T[]>();
  let total = 0;
  let newest = -1;
  let error: unknown = null;
  indices.forEach((index, i) => {
    const r = results[i];
    if (r.error && error === null) error = r.error;
    if (r.data === undefined) return;
    pages.set(index, r.data.rows);
    // Pages read at different moments may disagree after a change: the latest count wins.
    if (r.dataUpdatedAt > newest) {
      newest = r.dataUpdatedAt;
      total = r.data.total;
    }
  });

  const onTop = useCallback((atTop: boolean) => setTable((t) => (t.atTop === atTop ? t : { ...t, atTop })), []);
  const onView = useCallback((span: PageSpan) => {
    setInView(span);
    setRequested((was) => (touching(span, was) ? span : was));
  }, []);

  // After a jump, read the pages in view once the view has rested there.
  useEffect(() => {
    if (sameSpan(inView, requested)) return;
    const timer = setTimeout(() => setRequested(inView), SETTLE_MS);
    return () => clearTimeout(timer);
  }, [inView, requested]);

  return {
    shown,
    tableKey: table.key,
    total,
    rowAt: (index) => pages.get(pageOf(index))?.[index % PAGE_SIZE],
    isLoading: results[0].data === undefined && error === null,
    error,
    pending: switching,
    onView,
    onTop,
  };
}

export interface PageWindowOptions {
  total: number;
  rowHeight: number;
  overscan: number;
  onView: (span: PageSpan) => void;
  onTop: (atTop: boolean) => void;
}

/**
 * The virtualised rows of a paged table: which rows are in the page, the
 * space above and below them, and the pages in view told to the list.
 * Rows are keyed by position, so rows arriving never make the virtualiser
 * lay out the whole list again.
 */
export function usePageWindow({ total, rowHeight, overscan, onView, onTop }: PageWindowOptions): RowWindow {
  const rows = useRowWindow({ count: total, rowHeight, overscan });
  const { scrollRef, items } = rows;
  const firstRow = items.length > 0 ? items[0].index : 0;
  const lastRow = items.length > 0 ? items[items.length - 1].index : 0;
  const first = pageOf(Math.max(0, firstRow - READ_AHEAD));
  const last = pageOf(Math.max(0, Math.min(total - 1, lastRow + READ_AHEAD)));
  useEffect(() => onView({ first, last }), [first, last, onView]);
  useEffect(() => {
    const box = scrollRef.current;
    if (!box) return;
    const tell = () => onTop(box.scrollTop === 0);
    box.addEventListener("scroll", tell, { passive: true });
    return () => box.removeEventListener("scroll", tell);
  }, [onTop, scrollRef]);
  return rows;
}
