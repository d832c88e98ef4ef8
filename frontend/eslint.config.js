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
);
