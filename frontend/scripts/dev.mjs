// `npm run dev`: serves the interface from Vite's dev server and opens the
// program's window on it, so an edit under src/ shows at once in the running
// window without rebuilding the C++. Arguments go to the program (such as
// --data-dir DIR); LEDGORA_PROGRAM names another build than ../build/ledgora
// and LEDGORA_DEV_PORT another port than 5173.
import { spawn, spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import process from "node:process";
import { URL, fileURLToPath } from "node:url";
import { createServer } from "vite";

const frontend = fileURLToPath(new URL("..", import.meta.url));
const program = process.env.LEDGORA_PROGRAM ?? fileURLToPath(new URL("../../build/ledgora", import.meta.url));

function stop(message) {
  process.stderr.write(`dev: ${message}\n`);
  process.exit(1);
}

if (!existsSync(program)) {
  stop(`${program} is not built yet — build it with scripts/build.sh build`);
}
// A build for users ignores the option; its help leaves it out.
const help = spawnSync(program, ["--help"], { encoding: "utf8" });
if (!`${help.stdout}${help.stderr}`.includes("-dev-server")) {
  stop(
    `${program} is a build for users, which never loads a dev server — build it with the tests ` +
      "(scripts/build.sh build, LEDGORA_BUILD_TESTS on) or set LEDGORA_PROGRAM to such a build",
  );
}

const server = await createServer({
  root: frontend,
  server: { host: "127.0.0.1", port: Number(process.env.LEDGORA_DEV_PORT ?? 5173), strictPort: false },
});
await server.listen();
server.printUrls();
const address = server.resolvedUrls.local[0];

const ledgora = spawn(program, ["--dev-server", address, ...process.argv.slice(2)], { stdio: "inherit" });
// Ctrl-C reaches the program too; Vite stays up until the window has gone.
process.on("SIGINT", () => {});
process.on("SIGTERM", () => ledgora.kill("SIGTERM"));
ledgora.on("error", (err) => stop(`could not start ${program}: ${err.message}`));
ledgora.on("exit", async (code, signal) => {
  await server.close();
  process.exit(code ?? (signal ? 1 : 0));
});
