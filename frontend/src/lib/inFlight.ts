import { useCallback, useRef, useState } from "react";

/**
 * One task at a time for a set of buttons: a start while a task runs is
 * ignored (a double click, Enter pressed twice), and `running` tells the
 * buttons which task runs so they can be disabled and say so.
 */
export function useInFlight<Kind extends string = "busy">() {
  // The ref answers at once; the state only after the next render.
  const current = useRef(false);
  const [running, setRunning] = useState<Kind | null>(null);

  const run = useCallback(async <T>(kind: Kind, task: () => Promise<T>): Promise<T | undefined> => {
    if (current.current) return undefined;
    current.current = true;
    setRunning(kind);
    try {
      return await task();
    } finally {
      current.current = false;
      setRunning(null);
    }
  }, []);

  return { running, busy: running !== null, run };
}
