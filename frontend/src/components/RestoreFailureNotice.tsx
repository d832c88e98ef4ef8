import { useEffect, useRef } from "react";
import * as bridge from "../lib/bridge";
import { errorText, sentence } from "../lib/errors";
import { notifyFailure } from "../lib/notify";

const fileName = (path: string) => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

/** The notice's wording: which backup, why, and where the books stand. */
export function restoreFailureNotice(failure: bridge.RestoreFailure): { title: string; description: string } {
  const title = failure.source
    ? `The restore from “${fileName(failure.source)}” was not applied`
    : "The queued restore was not applied";
  const why = sentence(errorText(failure.reason));
  return { title, description: failure.booksUnchanged ? `${why} Your books are unchanged.` : why };
}

/**
 * Tells why the restore queued for this start did not apply. The backend
 * answers it once, so it stays until the user closes it.
 */
export function RestoreFailureNotice() {
  const asked = useRef(false);
  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    bridge.app.TakeRestoreFailure().then(
      (failure) => {
        if (!failure) return;
        const { title, description } = restoreFailureNotice(failure);
        notifyFailure(title, description, { durationMs: Infinity });
      },
      () => undefined, // the log has it
    );
  }, []);
  return null;
}
