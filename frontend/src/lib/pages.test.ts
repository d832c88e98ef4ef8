import { describe, expect, it } from "vitest";
import { ReadSlots } from "./pages";

/** A read that answers when the test says so, noting when it started. */
function gatedRead(started: string[], name: string) {
  let answer: () => void = () => undefined;
  const done = new Promise<string>((resolve) => (answer = () => resolve(name)));
  return { read: () => (started.push(name), done), answer: () => answer() };
}

describe("read slots", () => {
  it("runs a few reads at once, starts waiting ones as slots free, and drops one cancelled while it waits", async () => {
    const slots = new ReadSlots(2);
    const started: string[] = [];
    const reads = ["a", "b", "c", "d"].map((n) => gatedRead(started, n));
    const cancelC = new AbortController();
    const signals = [
      new AbortController().signal,
      new AbortController().signal,
      cancelC.signal,
      new AbortController().signal,
    ];
    const answers = reads.map((r, i) => slots.run(signals[i], r.read));
    await Promise.resolve();
    expect(started).toEqual(["a", "b"]);

    cancelC.abort(new Error("left the view"));
    await expect(answers[2]).rejects.toThrow("left the view");
    reads[0].answer();
    expect(await answers[0]).toBe("a");
    await Promise.resolve();
    // c gave up its turn: d takes the freed slot and c never starts.
    expect(started).toEqual(["a", "b", "d"]);
    reads[1].answer();
    reads[3].answer();
    expect(await Promise.all([answers[1], answers[3]])).toEqual(["b", "d"]);
    expect(started).toEqual(["a", "b", "d"]);
  });

  it("frees its slot when a read fails", async () => {
    const slots = new ReadSlots(1);
    const signal = new AbortController().signal;
    await expect(slots.run(signal, () => Promise.reject(new Error("database is locked")))).rejects.toThrow("locked");
    expect(await slots.run(signal, () => Promise.resolve("next"))).toBe("next");
  });
});
