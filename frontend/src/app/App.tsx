import { Suspense, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Toaster } from "../components/Toaster";
import { queries } from "../lib/queries";
import { Frame } from "./Frame";
import { SetupScreen } from "./screens";

/** First-run setup while the backend asks for it, the frame otherwise. */
export function App() {
  const onboarding = useQuery(queries.onboardingRequired());
  // Finishing or skipping switches at once; only a new page load asks again.
  const [setupClosed, setSetupClosed] = useState(false);

  const inSetup = onboarding.data === true && !setupClosed;
  let body;
  if (onboarding.isPending) body = <div className="h-full bg-paper" />;
  else if (inSetup)
    body = (
      <Suspense fallback={<div className="h-full bg-paper" />}>
        <SetupScreen onClose={() => setSetupClosed(true)} />
      </Suspense>
    );
  else body = <Frame />; // a failed read counts as "not required"

  return (
    <>
      {body}
      <Toaster raised={inSetup} />
    </>
  );
}
