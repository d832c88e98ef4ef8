import { useEffect, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { RestoreFailureNotice } from "../components/RestoreFailureNotice";
import { Toaster } from "../components/Toaster";
import { queries } from "../lib/queries";
import { Frame } from "./Frame";
import { SetupScreen } from "./screens";

/** True once `promise` has settled; at once without one. */
function useSettled(promise: Promise<unknown> | undefined): boolean {
  const [settled, setSettled] = useState(promise === undefined);
  useEffect(() => {
    let live = true;
    const done = () => {
      if (live) setSettled(true);
    };
    promise?.then(done, done);
    return () => {
      live = false;
    };
  }, [promise]);
  return settled;
}

/**
 * First-run setup while the backend asks for it, the frame otherwise.
 * `opening` settles once the first screen's code and faces are in; until
 * then, as while the onboarding answer is awaited, the page stays blank.
 */
export function App({ opening }: { opening?: Promise<unknown> }) {
  const onboarding = useQuery(queries.onboardingRequired());
  // The frame and the setup screen both show these; read with the
  // onboarding answer, they are in by the first frame.
  const info = useQuery(queries.appInfo());
  const opened = useSettled(opening);
  // Finishing or skipping switches at once; only a new page load asks again.
  const [setupClosed, setSetupClosed] = useState(false);

  const inSetup = onboarding.data === true && !setupClosed;
  let body;
  if (onboarding.isPending || info.isPending || !opened) body = <div className="h-full bg-paper" />;
  else if (inSetup) body = <SetupScreen onClose={() => setSetupClosed(true)} />;
  else body = <Frame />; // a failed read counts as "not required"

  return (
    <>
      {body}
      <Toaster raised={inSetup} />
      <RestoreFailureNotice />
    </>
  );
}
