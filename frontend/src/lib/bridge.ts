// The one way the page reaches the backend: a named operation with
// positional JSON arguments, answered with JSON or the backend's error text.

type Handler = { postMessage(message: unknown): Promise<unknown> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: { bridge?: Handler } };
  }
}

export class BridgeError extends Error {}

export async function call<T>(path: string, ...args: unknown[]): Promise<T> {
  const handler = window.webkit?.messageHandlers?.bridge;
  if (!handler) throw new BridgeError("the Ledgora backend is not available in this window");
  let reply: unknown;
  try {
    reply = await handler.postMessage({ path, args });
  } catch (err) {
    throw new BridgeError(err instanceof Error ? err.message : String(err));
  }
  if (reply === undefined || reply === null || reply === "") return undefined as T;
  return JSON.parse(reply as string) as T;
}

export interface AppInfo {
  version: string;
  dataDir: string;
  logFile: string;
  store: boolean;
}

export const App = {
  GetAppInfo: () => call<AppInfo>("main.App.GetAppInfo"),
  ReadLogTail: (count: number) => call<string>("main.App.ReadLogTail", count),
  PickBackupFolder: () => call<string>("main.App.PickBackupFolder"),
  PickLogoImage: () => call<string>("main.App.PickLogoImage"),
  PickRestoreFile: () => call<string>("main.App.PickRestoreFile"),
  SaveCSV: (defaultName: string, base64: string) => call<string>("main.App.SaveCSV", defaultName, base64),
  OpenURL: (url: string) => call<void>("main.App.OpenURL", url),
  Quit: () => call<void>("main.App.Quit"),
};
