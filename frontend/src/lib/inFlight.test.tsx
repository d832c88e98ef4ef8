// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { useInFlight } from "./inFlight";

describe("the in-flight guard", () => {
  it("ignores a start while a task runs, names the running one, and frees up after a failure", async () => {
    const { result } = renderHook(() => useInFlight<"save" | "send">());
    let finish: () => void = () => undefined;
    let started = 0;
    const slow = () =>
      new Promise<string>((resolve) => {
        started++;
        finish = () => resolve("done");
      });

    let first: Promise<string | undefined> = Promise.resolve(undefined);
    act(() => {
      first = result.current.run("save", slow);
    });
    expect(result.current.running).toBe("save");
    // A double click: the second start never runs its task.
    let second: string | undefined = "ran";
    await act(async () => {
      second = await result.current.run("send", slow);
    });
    expect(second).toBeUndefined();
    expect(started).toBe(1);
    expect(result.current.running).toBe("save");

    await act(async () => {
      finish();
      expect(await first).toBe("done");
    });
    expect(result.current.busy).toBe(false);

    await act(async () => {
      await expect(result.current.run("send", () => Promise.reject(new Error("offline")))).rejects.toThrow("offline");
    });
    expect(result.current.running).toBeNull();
    await act(async () => {
      expect(await result.current.run("send", async () => "again")).toBe("again");
    });
  });
});
