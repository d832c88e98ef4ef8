// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { Component, type ComponentType, type ReactNode } from "react";
import { act, render, screen } from "@testing-library/react";
import { loadOnUse } from "./loadOnUse";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean | undefined;
}

class Failure extends Component<{ children: ReactNode }, { message: string | null }> {
  state = { message: null };
  static getDerivedStateFromError(error: unknown) {
    return { message: String(error) };
  }
  render() {
    return this.state.message ?? this.props.children;
  }
}

function Greeting({ name }: { name: string }) {
  return <p>Customers of {name}</p>;
}

/** A part whose code arrives when the test says so. */
function arriving() {
  let arrive: (c: ComponentType<{ name: string }>) => void = () => undefined;
  let fail: (e: Error) => void = () => undefined;
  const code = new Promise<ComponentType<{ name: string }>>((resolve, reject) => ((arrive = resolve), (fail = reject)));
  return {
    part: loadOnUse(
      () => code,
      () => <p>blank</p>,
    ),
    arrive,
    fail,
  };
}

describe("a part loaded on first use", () => {
  it("is drawn in the first render when its code is already in", async () => {
    const part = loadOnUse(() => Promise.resolve(Greeting));
    await part.load();
    render(<part.Component name="Acme" />);
    expect(screen.getByText("Customers of Acme")).toBeTruthy();
  });

  it("shows its placeholder, then the part as soon as its code arrives, waiting on no timer", async () => {
    const { part, arrive } = arriving();
    render(<part.Component name="Acme" />);
    expect(screen.getByText("blank")).toBeTruthy();
    // Outside act, which would flush a held-back part at once; with no timer
    // firing, a part held back after its placeholder never appears.
    const actWas = globalThis.IS_REACT_ACT_ENVIRONMENT;
    globalThis.IS_REACT_ACT_ENVIRONMENT = false;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    try {
      arrive(Greeting);
      for (let turn = 0; turn < 5; turn++) await new Promise((resolve) => setImmediate(resolve));
      expect(screen.getByText("Customers of Acme")).toBeTruthy();
    } finally {
      vi.useRealTimers();
      globalThis.IS_REACT_ACT_ENVIRONMENT = actWas;
    }
  });

  it("fails the page when its code cannot load, rather than staying blank", async () => {
    const { part, fail } = arriving();
    render(
      <Failure>
        <part.Component name="Acme" />
      </Failure>,
    );
    await act(async () => fail(new Error("the file is missing")));
    expect(screen.getByText(/the file is missing/)).toBeTruthy();
  });
});
