import { Trash2 } from "lucide-react";
import { Button } from "./Button";

/** The quiet trash button that ends a table row; `label` is its name and tip. */
export function RemoveButton({ label, disabled, onClick }: { label: string; disabled?: boolean; onClick: () => void }) {
  return (
    <Button
      size="icon"
      variant="ghost"
      aria-label={label}
      title={label}
      disabled={disabled}
      className="size-8! border-transparent text-faint hover:text-danger"
      onClick={onClick}
    >
      <Trash2 aria-hidden="true" />
    </Button>
  );
}
