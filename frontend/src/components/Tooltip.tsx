import { cloneElement, isValidElement, type ReactElement, type ReactNode } from "react";
import * as Radix from "@radix-ui/react-tooltip";
import { cn } from "../lib/cn";

export interface TooltipProps {
  /** The tip; nothing is wrapped when it is empty. */
  content: ReactNode;
  side?: "top" | "right" | "bottom" | "left";
  children: ReactElement<{ disabled?: boolean; className?: string }>;
}

/**
 * A short tip on hover and keyboard focus. A disabled control receives no
 * pointer or focus events, so it is wrapped in a focusable span that carries
 * the tip instead: the reason a button is disabled stays reachable.
 */
export function Tooltip({ content, side = "top", children }: TooltipProps) {
  if (content === undefined || content === null || content === "" || content === false) return children;
  const disabled = isValidElement(children) && Boolean(children.props.disabled);
  const trigger = disabled ? (
    <span tabIndex={0} className="inline-flex rounded-lg focus-visible:outline-2 focus-visible:outline-accent">
      {cloneElement(children, { className: cn(children.props.className, "pointer-events-none") })}
    </span>
  ) : (
    children
  );
  return (
    // A provider per tip: screens need no set-up of their own to use one.
    <Radix.Provider delayDuration={350} skipDelayDuration={200}>
      <Radix.Root>
        <Radix.Trigger asChild>{trigger}</Radix.Trigger>
        <Radix.Portal>
          <Radix.Content
            side={side}
            sideOffset={6}
            collisionPadding={8}
            className="z-[60] max-w-[280px] rounded-md bg-ink px-2.5 py-1.5 text-[12px] leading-snug text-white shadow-lg select-none"
          >
            {content}
            <Radix.Arrow className="fill-ink" width={10} height={5} />
          </Radix.Content>
        </Radix.Portal>
      </Radix.Root>
    </Radix.Provider>
  );
}
