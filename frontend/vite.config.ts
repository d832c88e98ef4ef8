import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The Latin faces the opening screens draw with (src/app/opening.ts loads
// them before the first frame): fetched while the entry script is parsed
// rather than after it. The other subsets (Cyrillic, Vietnamese...) still
// load by unicode-range when a text needs them.
const FIRST_FONTS = /\/(outfit-latin-600|geist-latin-(400|500|600)|geist-mono-latin-(400|500))-normal-[\w-]+\.woff2$/;

function preloadFirstFonts(): Plugin {
  return {
    name: "ledgora-preload-first-fonts",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler: (_html, ctx) =>
        Object.keys(ctx.bundle ?? {})
          .filter((file) => FIRST_FONTS.test(`/${file}`))
          .map((file) => ({
            tag: "link",
            attrs: { rel: "preload", as: "font", type: "font/woff2", href: `./${file}`, crossorigin: "" },
            injectTo: "head" as const,
          })),
    },
  };
}

// The build is compiled into the executable and served from app://localhost/.
export default defineConfig({
  plugins: [react(), tailwindcss(), preloadFirstFonts()],
  base: "./",
  build: {
    outDir: process.env.LEDGORA_FRONTEND_OUT ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    environment: "node",
    setupFiles: ["./src/test/setup.ts"],
    css: false,
    testTimeout: 30000,
  },
});
