import { vi } from "vitest";

/**
 * happy-dom lays nothing out: the scroll boxes of the virtualised lists
 * report the size a window would give them, everything else stays 0.
 * Undo with vi.restoreAllMocks().
 */
export function sizeListBoxes(testIds: string[], height = 600, width = 900): void {
  const sized = (el: HTMLElement) => testIds.includes(el.dataset.testid ?? "");
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return sized(this) ? height : 0;
  });
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (this: HTMLElement) {
    return sized(this) ? width : 0;
  });
}
