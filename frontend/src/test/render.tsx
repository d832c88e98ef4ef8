import type { ReactNode } from "react";
import { render } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter } from "react-router";
import { ConfirmProvider } from "../components/Confirm";
import { Toaster } from "../components/Toaster";
import { createQueryClient } from "../lib/queries";

/** Renders with the page's providers, at the given route. */
export function renderWithProviders(ui: ReactNode, { route = "/", toaster = false } = {}) {
  const client = createQueryClient();
  return render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={[route]}>
        <ConfirmProvider>
          {ui}
          {toaster ? <Toaster /> : null}
        </ConfirmProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}
