// Helpers for the route table that screens use without importing the shell.

/** The id of an editor route: undefined for "new", else the base-10 number. */
export function routeId(param: string | undefined): number | undefined {
  if (param === undefined || param === "new") return undefined;
  return Number.parseInt(param, 10);
}
