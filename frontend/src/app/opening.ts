// What the opening screen needs before it is first drawn, so that the first
// frame with text is the finished one rather than a frame in fallback fonts
// or a sidebar beside an empty content area.
import type { QueryClient } from "@tanstack/react-query";
import logo from "../assets/logo.svg";
import { queries } from "../lib/queries";
import { loadSetupScreen, screenFor, screens } from "./screens";

// The Latin faces the opening screens are drawn in. Loaded at once rather
// than when their text is first laid out: with font-display swap, a face
// that starts loading then is drawn in a fallback first.
const FIRST_FACES = [
  "600 1em Outfit",
  "400 1em Geist",
  "500 1em Geist",
  "600 1em Geist",
  "400 1em 'Geist Mono'",
  "500 1em 'Geist Mono'",
];

function loadFirstFaces(): Promise<unknown> {
  const fonts = typeof document === "undefined" ? undefined : document.fonts;
  return fonts ? Promise.all(FIRST_FACES.map((face) => fonts.load(face))) : Promise.resolve();
}

// The logo heads both opening screens; decoded ahead, its <img> is drawn
// in the same frame as the text around it.
function decodeLogo(): Promise<unknown> {
  if (typeof Image === "undefined") return Promise.resolve();
  const image = new Image();
  image.src = logo;
  return image.decode();
}

// The customer list opens on its first page with no search and without the
// archived (the filter CustomersScreen starts with). Read beside the
// onboarding answer, its rows are in the first frame; a page outlives its
// read long enough for the screen to find it.
function readFirstCustomers(queryClient: QueryClient): Promise<unknown> {
  return queryClient.fetchQuery(queries.customerPage({ search: "", includeArchived: false }, 0));
}

/**
 * Asks the backend whether setup is due and fetches that screen's code (and
 * the customer list's first rows), with the faces and logo, all at once.
 * Never fails.
 */
export function startOpening(queryClient: QueryClient, hash: string): Promise<void> {
  const route = screenFor(hash);
  const rows = route === screens.customers ? readFirstCustomers(queryClient) : Promise.resolve();
  const screen = queryClient
    .fetchQuery(queries.onboardingRequired())
    .then((required): Promise<unknown> => (required ? loadSetupScreen() : Promise.allSettled([route.load(), rows])));
  return Promise.allSettled([screen, loadFirstFaces(), decodeLogo()]).then(() => undefined);
}
