// A stand-in for the window's bridge handler: answers with JSON text like
// the backend, or rejects with the backend's error text.
import type { ErrorKind } from "../lib/bridge";

export type Answer = (...args: unknown[]) => unknown;

export interface FakeBridge {
  calls: { path: string; args: unknown[] }[];
  paths: () => string[];
}

/** A refusal as the backend gives it: the kind beside the words. */
export class BackendError extends Error {
  readonly kind: ErrorKind;

  constructor(message: string, kind: ErrorKind = "other") {
    super(message);
    this.kind = kind;
  }
}

// The window rejects with the backend's {kind, message} as JSON text.
function rejection(message: string, kind: ErrorKind): Error {
  return new Error(JSON.stringify({ kind, message }));
}

const PAGED_READS = [
  { list: "invoices.Service.List", page: "invoices.Service.ListPage", rows: "invoices" },
  { list: "customers.Service.List", page: "customers.Service.ListPage", rows: "customers" },
];

/**
 * The paged reads, worked out from a test's list answer so they keep its
 * order and filters; a test that answers a paged read itself keeps its own.
 */
function withPagedReads(answers: Record<string, Answer>): Record<string, Answer> {
  const all = { ...answers };
  for (const { list, page, rows } of PAGED_READS) {
    const read = answers[list];
    if (!read || answers[page]) continue;
    all[page] = async (filter, offset, limit) => {
      const [from, count] = [offset as number, limit as number];
      if (!Number.isInteger(from) || from < 0) throw new BackendError("offset must be 0 or more");
      if (!Number.isInteger(count) || count < 1 || count > 1000) throw new BackendError("limit must be from 1 to 1000");
      const found = ((await read(filter)) as unknown[] | null) ?? [];
      return { total: found.length, [rows]: found.slice(from, from + count) };
    };
  }
  return all;
}

/** Installs the fake on window.webkit; unknown paths fail like the real table does. */
export function installBridge(given: Record<string, Answer>): FakeBridge {
  const answers = withPagedReads(given);
  const calls: FakeBridge["calls"] = [];
  window.webkit = {
    messageHandlers: {
      bridge: {
        async postMessage(message: unknown) {
          const { path, args } = message as { path: string; args: unknown[] };
          calls.push({ path, args });
          const answer = answers[path];
          if (!answer) throw rejection(`unknown operation ${path}`, "notFound");
          let value: unknown;
          try {
            value = await answer(...args);
          } catch (err) {
            throw err instanceof BackendError ? rejection(err.message, err.kind) : err;
          }
          return value === undefined ? undefined : JSON.stringify(value);
        },
      },
    },
  };
  return { calls, paths: () => calls.map((c) => c.path) };
}

/** Answers for a fresh installation. */
export function freshBackend(overrides: Record<string, Answer> = {}): Record<string, Answer> {
  return {
    "settings.Service.OnboardingRequired": () => true,
    "settings.Service.InvoiceReadiness": () => ({
      canSend: false,
      blocking: [
        {
          field: "companyName",
          label: "your business name",
          detail: "Without it the invoice has no sender name on it.",
          tab: "company",
        },
      ],
      advisory: null,
    }),
    "main.App.GetAppInfo": () => ({ version: "v1.3.8", dataDir: "/tmp/ledgora", logFile: "/tmp/l.log", store: false }),
    "updates.Service.Check": () => ({ updateAvailable: false }),
    "updates.Service.LastResult": () => ({ updateAvailable: false }),
    "main.App.TakeRestoreFailure": () => null,
    "settings.Service.SaveCompany": () => undefined,
    "settings.Service.SaveRegional": () => undefined,
    "settings.Service.SaveInvoiceNumberConfig": () => undefined,
    "settings.Service.MarkOnboardingComplete": () => undefined,
    ...overrides,
  };
}
