import { useEffect, useState } from "react";

/**
 * The value once it has stayed the same (as JSON text) for `delayMs`; null
 * until then. A timer runs only while the value is changing.
 */
export function useSettled<T>(value: T | null, delayMs: number): T | null {
  const [settled, setSettled] = useState<{ text: string; value: T } | null>(null);
  const text = value === null ? null : JSON.stringify(value);

  useEffect(() => {
    if (text === null || text === settled?.text) return;
    const timer = setTimeout(() => setSettled({ text, value: JSON.parse(text) as T }), delayMs);
    return () => clearTimeout(timer);
  }, [text, settled?.text, delayMs]);

  return settled?.value ?? null;
}
