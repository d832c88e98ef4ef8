// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import type { ReactNode } from "react";
import { act, renderHook, waitFor } from "@testing-library/react";
import { QueryClientProvider, queryOptions } from "@tanstack/react-query";
import type { Page } from "./bridge";
import { usePagedList } from "./pages";
import { createQueryClient } from "./queries";

/** First-page reads that answer when the test says so, one per filter. */
function gatedReads() {
  const answers = new Map<string, { resolve: (p: Page<string>) => void; reject: (e: Error) => void }>();
  const pageQuery = (filter: string, index: number) =>
    queryOptions({
      queryKey: ["paged list test", filter, index],
      queryFn: () => new Promise<Page<string>>((resolve, reject) => answers.set(filter, { resolve, reject })),
    });
  const answer = (filter: string) => {
    const a = answers.get(filter);
    if (!a) throw new Error(`no read of "${filter}" was started`);
    return a;
  };
  return { pageQuery, answer, asked: () => [...answers.keys()] };
}

function showList() {
  const reads = gatedReads();
  const client = createQueryClient();
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
  const view = renderHook(({ filter }) => usePagedList(filter, reads.pageQuery), {
    wrapper,
    initialProps: { filter: "" },
  });
  return { ...reads, ...view };
}

/** Lets every answer given so far reach the list. */
const settled = () => new Promise((resolve) => setTimeout(resolve, 20));

const page = (...rows: string[]): Page<string> => ({ total: rows.length, rows });

describe("a paged list given a new filter", () => {
  it("keeps the old rows until the new first page is in, and never shows a filter typed past", async () => {
    const list = showList();
    await waitFor(() => expect(list.asked()).toEqual([""]));
    await act(async () => list.answer("").resolve(page("Acme", "Bolt")));
    await waitFor(() => expect(list.result.current.rowAt(1)).toBe("Bolt"));

    list.rerender({ filter: "b" });
    list.rerender({ filter: "bo" });
    await waitFor(() => expect(list.asked()).toEqual(["", "b", "bo"]));
    expect(list.result.current).toMatchObject({ shown: "", pending: true });

    // The read of a filter already typed past answers late: the list stays as it was.
    await act(async () => {
      list.answer("b").resolve(page("Bolt", "Bravo"));
      await settled();
    });
    expect(list.result.current).toMatchObject({ shown: "", pending: true, total: 2 });
    expect(list.result.current.rowAt(0)).toBe("Acme");

    await act(async () => list.answer("bo").resolve(page("Bolt")));
    await waitFor(() => expect(list.result.current).toMatchObject({ shown: "bo", pending: false, total: 1 }));
    expect(list.result.current.rowAt(0)).toBe("Bolt");
  });

  it.each([
    ["standing at its top, takes the new rows into the same table", true, 0],
    ["scrolled down, builds a new table", false, 1],
  ])("%s", async (_case, atTop, tableKey) => {
    const list = showList();
    await waitFor(() => expect(list.asked()).toEqual([""]));
    await act(async () => list.answer("").resolve(page("Acme", "Bolt")));
    act(() => list.result.current.onTop(atTop));

    list.rerender({ filter: "b" });
    await waitFor(() => expect(list.asked()).toContain("b"));
    await act(async () => list.answer("b").resolve(page("Bolt")));
    await waitFor(() => expect(list.result.current).toMatchObject({ shown: "b", pending: false, tableKey }));
  });

  it("goes on show with the error when the new first page cannot be read", async () => {
    const list = showList();
    await waitFor(() => expect(list.asked()).toEqual([""]));
    await act(async () => list.answer("").resolve(page("Acme")));

    list.rerender({ filter: "z" });
    await waitFor(() => expect(list.asked()).toContain("z"));
    await act(async () => list.answer("z").reject(new Error("database is locked")));
    await waitFor(() => expect(list.result.current).toMatchObject({ shown: "z", pending: false, isLoading: false }));
    expect(String(list.result.current.error)).toContain("database is locked");
  });
});
