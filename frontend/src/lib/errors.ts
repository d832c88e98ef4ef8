// Backend errors are written for people: "problem — remedy". The part before
// the first dash becomes a notice's title, the rest its description.

import { BridgeError, type ErrorKind } from "./bridge";

const FALLBACK = "Operation failed";
const SEPARATOR = " — ";

export function errorMessage(err: unknown): string {
  if (err === undefined || err === null) return FALLBACK;
  if (typeof err === "string") return err || FALLBACK;
  if (err instanceof Error) return err.message || FALLBACK;
  if (typeof err === "object") {
    const message = (err as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return String(err);
}

function capitalise(text: string): string {
  const first = text.codePointAt(0);
  if (first === undefined) return text;
  const head = String.fromCodePoint(first);
  return head.toUpperCase() + text.slice(head.length);
}

export interface ErrorParts {
  title: string;
  description?: string;
}

export function errorParts(err: unknown): ErrorParts {
  let text = errorMessage(err)
    .replace(/^\s*—\s*/, "")
    .replace(/\s*—\s*$/, "");
  if (text === "") text = FALLBACK;
  const at = text.indexOf(SEPARATOR);
  if (at < 0) return { title: capitalise(text) };
  const title = text.slice(0, at).trim();
  const description = text
    .slice(at + SEPARATOR.length)
    .trim()
    .split(SEPARATOR)
    .join(", ");
  if (title === "" || description === "") return { title: capitalise(title || description) };
  return { title: capitalise(title), description: capitalise(description) };
}

/** The text ending as a sentence does. */
export function sentence(text: string): string {
  return /[.!?)]$/.test(text) ? text : text + ".";
}

/** The error as one line of text, for places that show it inline. */
export function errorText(err: unknown): string {
  const { title, description } = errorParts(err);
  if (description === undefined) return title;
  return `${sentence(title)} ${sentence(description)}`;
}

/** Whether the backend refused for a missing record, a conflict, bad input…; "other" for anything else. */
export function errorKind(err: unknown): ErrorKind {
  return err instanceof BridgeError ? err.kind : "other";
}
