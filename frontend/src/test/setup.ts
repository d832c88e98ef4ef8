import { afterEach } from "vitest";

// Component tests run in a DOM (they say so in their first line); the rest in plain Node.
afterEach(async () => {
  if (typeof window === "undefined") return;
  const { cleanup } = await import("@testing-library/react");
  cleanup();
  window.localStorage.clear();
  delete window.webkit;
});
