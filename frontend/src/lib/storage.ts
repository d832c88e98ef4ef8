// Flags the interface keeps in the web view's persistent local storage.
// Both hold "1" when set and are never cleared by the program.

export const READINESS_ADVISORY_DISMISSED = "ledgora.readiness.advisory.dismissed";

export function updateDismissedKey(version: string): string {
  return `ledgora.update.dismissed.${version}`;
}

export function readFlag(key: string): boolean {
  try {
    return window.localStorage.getItem(key) === "1";
  } catch {
    return false;
  }
}

export function setFlag(key: string): void {
  try {
    window.localStorage.setItem(key, "1");
  } catch {
    // Storage can be unavailable; the banner then simply hides for this run.
  }
}
