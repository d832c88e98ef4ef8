import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The build is compiled into the executable and served from app://localhost/.
export default defineConfig({
  plugins: [react()],
  base: "./",
  build: {
    outDir: process.env.LEDGORA_FRONTEND_OUT ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    environment: "node",
  },
});
