// Helpers for the route table that screens use without importing the shell.

/** The id of an editor route: undefined for "new", else the base-10 number. */
export function routeId(param: string | undefined): number | undefined {
  if (param === undefined || param === "new") return undefined;
  return Number.parseInt(param, 10);
}

/**
 * Screens whose route exists but whose content is still to come. Nothing may
 * send the user to one: buttons and notes that would are left out until it
 * is built, and then this set loses its name.
 */
export const unfinishedScreens = new Set<"settings">(["settings"]);

/** Whether an action or a note may lead the user to Settings. */
export function settingsAvailable(): boolean {
  return !unfinishedScreens.has("settings");
}
