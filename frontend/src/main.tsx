import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { HashRouter } from "react-router";
import "./index.css";
import { App } from "./app/App";
import { startOpening } from "./app/opening";
import { ConfirmProvider } from "./components/Confirm";
import { listenForBookChanges } from "./lib/bookChanges";
import { createQueryClient, wireWindowFocus } from "./lib/queries";

const root = document.getElementById("root");
if (!root) throw new Error("#root not found in index.html");

// The bare address opens on the customers; going there before the router
// starts spares the frame its redirect would cost.
if (window.location.hash === "" || window.location.hash === "#/") {
  window.history.replaceState(null, "", "#/customers");
}

wireWindowFocus();
const queryClient = createQueryClient();
listenForBookChanges(queryClient);
// Ask the backend before React starts, and fetch the screen it will open on
// (setup, or the route's screen) and its faces alongside, so the first screen
// waits for none of them in turn.
const opening = startOpening(queryClient, window.location.hash);

createRoot(root).render(
  <StrictMode>
    <QueryClientProvider client={queryClient}>
      <HashRouter>
        <ConfirmProvider>
          <App opening={opening} />
        </ConfirmProvider>
      </HashRouter>
    </QueryClientProvider>
  </StrictMode>,
);
