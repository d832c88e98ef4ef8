import { onTestFinished } from "vitest";
import { unfinishedScreens } from "../lib/routing";

/** For one test, counts the settings screen as built, so what points at it shows. */
export function withSettingsScreen(): void {
  unfinishedScreens.delete("settings");
  onTestFinished(() => {
    unfinishedScreens.add("settings");
  });
}
