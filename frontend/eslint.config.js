// Lint for the interface: the recommended JavaScript and TypeScript rules and
// the React hooks rules. The parser reads TypeScript through the "typescript"
// package (6.x, the last release with a JavaScript compiler API); the build
// type-checks with "typescript-7".
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default defineConfig(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    // Screens and shared parts never reach into the shell; toasts go through lib/notify.
    files: ["src/features/**", "src/components/**", "src/lib/**", "src/test/**"],
    ignores: ["src/lib/notify.ts", "src/components/Toaster.tsx"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [{ group: ["**/app/*"], message: "the app shell imports features, never the other way round" }],
          paths: [{ name: "sonner", message: "show notifications through lib/notify" }],
        },
      ],
    },
  },
);
