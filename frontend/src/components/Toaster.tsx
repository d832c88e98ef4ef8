import { Toaster as Sonner } from "sonner";

/** Notifications at the bottom left, each closable, gone after five seconds. */
export function Toaster() {
  return (
    <Sonner
      position="bottom-left"
      theme="light"
      richColors
      closeButton
      duration={5000}
      visibleToasts={4}
      toastOptions={{ className: "ledgora-toast" }}
    />
  );
}
