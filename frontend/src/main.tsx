import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { App, type AppInfo } from "./lib/bridge";

function AboutPage() {
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    App.GetAppInfo().then(setInfo, (e: Error) => setError(e.message));
  }, []);
  return (
    <main style={{ fontFamily: "system-ui, sans-serif", padding: 32, color: "#0f172a" }}>
      <h1 style={{ fontWeight: 600, fontSize: 24 }}>Ledgora</h1>
      {error && <p role="alert">{error}</p>}
      {info && (
        <dl id="app-info">
          <dt>Version</dt>
          <dd data-field="version">{info.version}</dd>
          <dt>Data folder</dt>
          <dd data-field="dataDir">{info.dataDir}</dd>
          <dt>Log file</dt>
          <dd data-field="logFile">{info.logFile}</dd>
        </dl>
      )}
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AboutPage />
  </StrictMode>,
);
