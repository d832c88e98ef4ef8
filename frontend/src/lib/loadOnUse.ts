// Parts of the page whose code loads on first use, drawn as soon as it is in.
import { createElement, useEffect, useState, type ComponentType, type ReactNode } from "react";

/**
 * A component drawn once its code is in, with `placeholder` until then. Not
 * through lazy and Suspense: a fallback's end may be held back by the
 * runtime (React holds it ~300 ms), and even code already in would suspend
 * for a tick. A component whose code is in is drawn in the first render.
 */
export function loadOnUse<P extends object = object>(
  load: () => Promise<ComponentType<P>>,
  placeholder: () => ReactNode = () => null,
) {
  let loaded: ComponentType<P> | undefined;
  const keep = () => load().then((c) => (loaded = c));
  function Component(props: P) {
    const [code, setCode] = useState<{ part?: ComponentType<P>; failed?: unknown }>(() => ({ part: loaded }));
    useEffect(() => {
      if (code.part) return;
      let live = true;
      keep().then(
        (c) => live && setCode({ part: c }),
        (failed: unknown) => live && setCode({ failed: failed ?? new Error("The page's code could not be loaded") }),
      );
      return () => {
        live = false;
      };
    }, [code.part]);
    // As lazy would: code that cannot load takes the page down rather than leaving a blank.
    if (code.failed !== undefined) throw code.failed;
    return code.part ? createElement(code.part, props) : placeholder();
  }
  return { load: keep, Component };
}
