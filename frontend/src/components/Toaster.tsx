import { Toaster as Sonner } from "sonner";

/**
 * Notifications at the bottom left, each closable, gone after five seconds.
 * `raised` lifts them above a screen's footer bar.
 */
export function Toaster({ raised = false }: { raised?: boolean }) {
  return (
    <Sonner
      position="bottom-left"
      offset={{ left: 24, bottom: raised ? 84 : 24 }}
      theme="light"
      richColors
      closeButton
      duration={5000}
      visibleToasts={4}
      toastOptions={{ className: "ledgora-toast" }}
    />
  );
}
