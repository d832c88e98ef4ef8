import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { HashRouter } from "react-router";
import styles from "./index.css?inline";
import { App } from "./app/App";
import { ConfirmProvider } from "./components/Confirm";
import { createQueryClient, wireWindowFocus } from "./lib/queries";

// The styles travel inside the script: the window's file server sends no
// Content-Type with its headers, and WebKit refuses a stylesheet without one.
const style = document.createElement("style");
style.textContent = styles;
document.head.append(style);

const root = document.getElementById("root");
if (!root) throw new Error("#root not found in index.html");

wireWindowFocus();
const queryClient = createQueryClient();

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
