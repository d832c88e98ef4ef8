// A stand-in for the window's bridge handler: answers with JSON text like
// the backend, or rejects with the kind and the words of its refusal.
import type { AnswerOf, ArgsOf, ErrorKind, OperationPath, UpdateStatus } from "../lib/bridge";

/** One operation's stand-in: its arguments in, the backend's answer out, as the contract says. */
export type Answer<P extends OperationPath> = (...args: ArgsOf<P>) => AnswerOf<P> | Promise<AnswerOf<P>>;
/** A test's backend: answers for the operations it uses. */
export type Answers = { [P in OperationPath]?: Answer<P> };

type AnyAnswer = (...args: unknown[]) => unknown;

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
function withPagedReads(answers: Answers): Record<string, AnyAnswer | undefined> {
  const all: Record<string, AnyAnswer | undefined> = { ...answers } as Record<string, AnyAnswer | undefined>;
  for (const { list, page, rows } of PAGED_READS) {
    const read = all[list];
    if (!read || all[page]) continue;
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
export function installBridge(given: Answers): FakeBridge {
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

/** What the update check answers when this copy is current; a test changes what it needs. */
export function updateStatus(patch: Partial<UpdateStatus> = {}): UpdateStatus {
  return {
    current: "v1.3.8",
    latest: "",
    updateAvailable: false,
    updateRequired: false,
    downloadUrl: "",
    releaseNotes: "",
    checkedAt: "",
    canInstall: false,
    installFailed: false,
    ...patch,
  };
}

/** Answers for a fresh installation. */
export function freshBackend(overrides: Answers = {}): Answers {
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
    "main.App.GetAppInfo": () => ({
      version: "v1.3.8",
      dataDir: "/tmp/ledgora",
      logFile: "/tmp/l.log",
      packageManaged: false,
      inFlatpak: false,
    }),
    "updates.Service.Check": () => updateStatus(),
    "updates.Service.LastResult": () => updateStatus(),
    "main.App.TakeRestoreFailure": () => null,
    "settings.Service.SaveCompany": () => undefined,
    "settings.Service.SaveRegional": () => undefined,
    "settings.Service.SaveInvoiceNumberConfig": () => undefined,
    "settings.Service.MarkOnboardingComplete": () => undefined,
    ...overrides,
  };
}
