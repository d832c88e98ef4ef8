import { useLayoutEffect, useRef, useState, type ReactNode, type SyntheticEvent } from "react";
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { MoreHorizontal } from "lucide-react";
import { cn } from "../lib/cn";

export interface MenuProps {
  /** The accessible name of the trigger button. */
  label: string;
  /** The trigger's content; a "more" icon when absent. */
  trigger?: ReactNode;
  align?: "start" | "end";
  children: ReactNode;
}

const triggerClass = cn(
  "inline-flex h-8 min-w-8 items-center justify-center rounded-lg px-1.5 text-muted transition-colors",
  "hover:bg-ink/[0.05] hover:text-ink data-[state=open]:bg-ink/[0.06] data-[state=open]:text-ink",
  "[&_svg]:size-4",
);

/**
 * A button that opens a list of actions. A list shows one on every row, so
 * until it is first reached (focused, pressed or clicked) it is only the
 * button; the menu behind it is set up then, and stays.
 */
export function Menu(props: MenuProps) {
  const [reached, setReached] = useState<"focused" | "pressed" | null>(null);
  if (reached) return <ActionMenu {...props} openAtOnce={reached === "pressed"} takeFocus={reached === "focused"} />;
  return (
    <button
      type="button"
      aria-label={props.label}
      aria-haspopup="menu"
      aria-expanded={false}
      data-state="closed"
      className={triggerClass}
      onFocus={() => setReached("focused")}
      onPointerDown={(e) => {
        if (e.button !== 0 || e.ctrlKey) return;
        // As the menu's own button does: the menu, not the button, takes focus.
        e.preventDefault();
        setReached("pressed");
      }}
      onClick={(e) => {
        if (!e.ctrlKey) setReached("pressed");
      }}
    >
      {props.trigger ?? <MoreHorizontal aria-hidden="true" />}
    </button>
  );
}

const stop = (e: SyntheticEvent) => e.stopPropagation();

function ActionMenu({
  label,
  trigger,
  align = "end",
  children,
  openAtOnce,
  takeFocus,
}: MenuProps & { openAtOnce: boolean; takeFocus: boolean }) {
  const button = useRef<HTMLButtonElement>(null);
  // The plain button it replaces had the focus.
  useLayoutEffect(() => {
    if (takeFocus) button.current?.focus();
  }, [takeFocus]);
  return (
    <DropdownMenu.Root modal={false} defaultOpen={openAtOnce}>
      <DropdownMenu.Trigger ref={button} aria-label={label} className={triggerClass}>
        {trigger ?? <MoreHorizontal aria-hidden="true" />}
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        {/* A choice made here is no click or key of what holds the button,
            though React passes a portal's events up to it. */}
        <DropdownMenu.Content
          onClick={stop}
          onKeyDown={stop}
          align={align}
          sideOffset={4}
          className="z-50 min-w-[168px] rounded-xl border border-line bg-paper p-1 shadow-lg"
        >
          {children}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export interface MenuItemProps {
  onSelect: () => void;
  disabled?: boolean;
  tone?: "danger" | "normal";
  icon?: ReactNode;
  children: ReactNode;
}

export function MenuItem({ onSelect, disabled, tone = "normal", icon, children }: MenuItemProps) {
  return (
    <DropdownMenu.Item
      disabled={disabled}
      onSelect={onSelect}
      className={cn(
        "flex h-8 cursor-default items-center gap-2 rounded-lg px-2.5 text-[13px] outline-none select-none",
        "data-[disabled]:pointer-events-none data-[disabled]:opacity-50 [&_svg]:size-4 [&_svg]:shrink-0",
        tone === "danger"
          ? "text-danger data-[highlighted]:bg-danger-soft"
          : "text-ink data-[highlighted]:bg-canvas [&_svg]:text-muted",
      )}
    >
      {icon}
      {children}
    </DropdownMenu.Item>
  );
}

export function MenuSeparator() {
  return <DropdownMenu.Separator className="mx-1 my-1 h-px bg-line" />;
}
