import { useLayoutEffect, useState, type RefObject } from "react";

/** The width the scroll bar takes from a box, so a header above it can line its columns up with the rows'. */
export function useScrollbarWidth(ref: RefObject<HTMLDivElement | null>): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const box = ref.current;
    if (!box || typeof ResizeObserver === "undefined") return;
    const update = () => setWidth(Math.max(0, box.offsetWidth - box.clientWidth));
    update();
    const observer = new ResizeObserver(update);
    observer.observe(box);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}
