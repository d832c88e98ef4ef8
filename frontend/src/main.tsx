import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { HashRouter } from "react-router";
import "./index.css";
import { App } from "./app/App";
import { loadSetupScreen, screenFor } from "./app/screens";
import { ConfirmProvider } from "./components/Confirm";
import { createQueryClient, queries, wireWindowFocus } from "./lib/queries";

const root = document.getElementById("root");
if (!root) throw new Error("#root not found in index.html");

wireWindowFocus();
const queryClient = createQueryClient();
// Ask the backend before React starts, and fetch the screen it will open on
// (setup, or the route's screen) alongside, so the first screen waits for
// neither in turn.
void queryClient
  .fetchQuery(queries.onboardingRequired())
  .then((required): Promise<unknown> => (required ? loadSetupScreen() : screenFor(window.location.hash).load()))
  .catch(() => undefined);

createRoot(root).render(
  <StrictMode>
    <QueryClientProvider client={queryClient}>
      <HashRouter>
        <ConfirmProvider>
          <App />
        </ConfirmProvider>
      </HashRouter>
    </QueryClientProvider>
  </StrictMode>,
);
