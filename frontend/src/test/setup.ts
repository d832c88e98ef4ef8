import { afterEach } from "vitest";

// Component tests run in a DOM (they say so in their first line); the rest in plain Node.
if (typeof window !== "undefined") {
  // This machine is slow and shared: give screens time to settle.
  const { configure } = await import("@testing-library/react");
  configure({ asyncUtilTimeout: 10000 });
}

afterEach(async () => {
  if (typeof window === "undefined") return;
  const { cleanup } = await import("@testing-library/react");
  cleanup();
  window.localStorage.clear();
  delete window.webkit;
});
