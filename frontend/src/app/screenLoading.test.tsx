// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { Component, type ComponentType, type ReactNode } from "react";
import { act, render, screen as page } from "@testing-library/react";
import { screen } from "./screens";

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

/** A screen whose code arrives when the test says so. */
function arriving() {
  let arrive: (c: ComponentType<{ name: string }>) => void = () => undefined;
  let fail: (e: Error) => void = () => undefined;
  const code = new Promise<ComponentType<{ name: string }>>((resolve, reject) => ((arrive = resolve), (fail = reject)));
  return { s: screen(() => code, () => <p>blank</p>), arrive, fail };
}

describe("a screen loaded on first use", () => {
  it("is drawn in the first render when its code is already in", async () => {
    const s = screen(() => Promise.resolve(Greeting));
    await s.load();
    render(<s.Component name="Acme" />);
    expect(page.getByText("Customers of Acme")).toBeTruthy();
  });

  it("shows its placeholder, then the screen as soon as its code arrives", async () => {
    const { s, arrive } = arriving();
    render(<s.Component name="Acme" />);
    expect(page.getByText("blank")).toBeTruthy();
    // Nothing is waited for past the code's arrival: a runtime holding the screen back fails here.
    await act(async () => arrive(Greeting));
    expect(page.getByText("Customers of Acme")).toBeTruthy();
  });

  it("draws the screen its code arrives for without waiting on a timer", async () => {
    const { s, arrive } = arriving();
    render(<s.Component name="Acme" />);
    // Outside act, which would flush a held-back screen at once; with no timer
    // firing, a screen held back after its placeholder never appears.
    const actWas = globalThis.IS_REACT_ACT_ENVIRONMENT;
    globalThis.IS_REACT_ACT_ENVIRONMENT = false;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    try {
      arrive(Greeting);
      for (let turn = 0; turn < 5; turn++) await new Promise((resolve) => setImmediate(resolve));
      expect(page.getByText("Customers of Acme")).toBeTruthy();
    } finally {
      vi.useRealTimers();
      globalThis.IS_REACT_ACT_ENVIRONMENT = actWas;
    }
  });

  it("fails the page when its code cannot load, rather than staying blank", async () => {
    const { s, fail } = arriving();
    render(
      <Failure>
        <s.Component name="Acme" />
      </Failure>,
    );
    await act(async () => fail(new Error("the screen's file is missing")));
    expect(page.getByText(/the screen's file is missing/)).toBeTruthy();
  });
});
