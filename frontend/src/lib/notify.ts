// Notifications: failures follow the error rule, successes say what happened.
import type { ReactNode } from "react";
import { useMutation, useQueryClient, type QueryKey } from "@tanstack/react-query";
import { toast } from "sonner";
import { errorParts } from "./errors";

export function notifyError(err: unknown): void {
  const { title, description } = errorParts(err);
  notifyFailure(title, description);
}

/** A failure the screen words itself, such as a check before anything is sent. */
export function notifyFailure(title: string, description?: string, options: NoticeOptions = {}): void {
  toast.error(title, { description, duration: options.durationMs });
}

export interface NoticeOptions {
  /** How long the notice stays, when five seconds is too short to act on it. */
  durationMs?: number;
  action?: { label: string; onClick: () => void };
}

export function notifySuccess(title: string, description?: string, options: NoticeOptions = {}): void {
  toast.success(title, { description, duration: options.durationMs, action: options.action });
}

export function notifyInfo(title: string, description?: string): void {
  toast.info(title, description === undefined ? undefined : { description });
}

export function notifyWarning(title: string, description?: ReactNode, options: NoticeOptions = {}): void {
  toast.warning(title, { description, duration: options.durationMs, action: options.action });
}

/** A notice of any kind, for screens that work out which kind from a result. */
export function notify(kind: "success" | "info" | "warning" | "error", title: string, description?: string): void {
  toast[kind](title, description === undefined ? undefined : { description });
}

/** Clears every notification: they live in one store for the whole page. */
export function dismissNotifications(): void {
  toast.dismiss();
}

export interface WriteOptions<TArgs, TResult> {
  write: (args: TArgs) => Promise<TResult>;
  /** Key prefixes whose entries go stale after a successful write. */
  invalidates?: QueryKey[];
  /** The success toast; a function can word it from the result. */
  success?: string | ((result: TResult) => string | undefined);
  onDone?: (result: TResult) => void;
}

/**
 * The usual write: on success, invalidate and say so; on failure, show the
 * backend's error and leave the form as it was.
 */
export function useWrite<TArgs = void, TResult = unknown>(options: WriteOptions<TArgs, TResult>) {
  const client = useQueryClient();
  return useMutation<TResult, unknown, TArgs>({
    mutationFn: options.write,
    onSuccess: (result) => {
      for (const queryKey of options.invalidates ?? []) void client.invalidateQueries({ queryKey });
      const message = typeof options.success === "function" ? options.success(result) : options.success;
      if (message) notifySuccess(message);
      options.onDone?.(result);
    },
    onError: notifyError,
  });
}
