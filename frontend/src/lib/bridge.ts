// The one way the page reaches the backend: a named operation with
// positional JSON arguments, answered with JSON or refused with the kind of
// failure and its words.
// Every operation has its own wrapper with a fixed path, so a search for a
// path finds every caller and no path is ever assembled at run time.

import { ERROR_KINDS } from "./bridge.contract";
import type {
  BackupConfig,
  Base64,
  BrandPreview,
  BrandSettings,
  CompanySettings,
  CreditNoteFilter,
  CreditNoteInput,
  CreditNoteRefundInput,
  CustomerFilter,
  CustomerInput,
  EinvoiceSettings,
  EmailSaveConfigInput,
  ErrorKind,
  Gap,
  InvoiceFilter,
  InvoiceInput,
  InvoiceNumberConfig,
  InvoiceStatus,
  Operations,
  PaymentInput,
  Readiness as ReadinessAsSent,
  RecurringInput,
  RegionalSettings,
  SendCreditNoteInput,
  SendInvoiceInput,
  SendStatementInput,
  StatementFilter,
  UpdateSettings,
} from "./bridge.contract";

type Handler = { postMessage(message: unknown): Promise<unknown> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: { bridge?: Handler } };
  }
}

/** An operation's path, as the backend's table names it. */
export type OperationPath = keyof Operations;
export type ArgsOf<P extends OperationPath> = Operations[P]["args"];
export type AnswerOf<P extends OperationPath> = Operations[P]["result"];

export class BridgeError extends Error {
  readonly kind: ErrorKind;

  constructor(message: string, kind: ErrorKind = "other") {
    super(message);
    this.kind = kind;
  }
}

// The backend refuses with {kind, message} as JSON text; any other refusal
// (from the window itself) is taken as its words.
function refusal(text: string): BridgeError {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return new BridgeError(text);
  }
  const { kind, message } = (parsed ?? {}) as { kind?: unknown; message?: unknown };
  if (typeof message !== "string") return new BridgeError(text);
  const known = ERROR_KINDS.find((k) => k === kind);
  return new BridgeError(message, known ?? "other");
}

export async function call<P extends OperationPath>(path: P, ...args: ArgsOf<P>): Promise<AnswerOf<P>> {
  const handler = window.webkit?.messageHandlers?.bridge;
  if (!handler) throw new BridgeError("the Ledgora backend is not available in this window");
  let reply: unknown;
  try {
    reply = await handler.postMessage({ path, args });
  } catch (err) {
    throw refusal(err instanceof Error ? err.message : String(err));
  }
  if (reply === undefined || reply === null || reply === "") return undefined as AnswerOf<P>;
  return JSON.parse(reply as string) as AnswerOf<P>;
}

// Some operations send an empty list as JSON null.
async function list<T>(reply: Promise<T[] | null>): Promise<T[]> {
  return (await reply) ?? [];
}

/** A window of a list in the backend's order, and how many rows the whole list has. */
export interface Page<T> {
  total: number;
  rows: T[];
}

async function page<K extends string, T>(
  reply: Promise<{ total: number } & { [k in K]: T[] | null }>,
  key: K,
): Promise<Page<T>> {
  const r = await reply;
  return { total: r.total, rows: r[key] ?? [] };
}

// ---- Records ---------------------------------------------------------------
// The records and the operation map are made from the backend's operation
// table (bridge.contract.ts), with the kinds of text the records hold; only
// the words of a few settings are written here.

export type * from "./bridge.contract";

export type DateFormat = "YYYY-MM-DD" | "DD/MM/YYYY" | "MM/DD/YYYY";
export type NumberFormat = "1,234.56" | "1.234,56" | "1 234,56";
export type Encryption = "starttls" | "tls" | "none";
/** Every missed period, only the latest run, or none (billing resumes after today). */
export type CatchUpChoice = "all" | "latest" | "skip";
export type BackupSchedule = "off" | "daily" | "weekly";

// ---- Operations ------------------------------------------------------------

export const app = {
  GetAppInfo: () => call("main.App.GetAppInfo"),
  ReadLogTail: (byteCount: number) => call("main.App.ReadLogTail", byteCount),
  SaveInvoicePDF: (invoiceId: number) => call("main.App.SaveInvoicePDF", invoiceId),
  /** The saved file's path; empty when the user cancelled. */
  SaveEInvoice: (invoiceId: number, format: string) => call("main.App.SaveEInvoice", invoiceId, format),
  OpenInvoicePDF: (invoiceId: number) => call("main.App.OpenInvoicePDF", invoiceId),
  /** The saved file's path; empty when the user cancelled. */
  SaveCreditNotePDF: (creditNoteId: number) => call("main.App.SaveCreditNotePDF", creditNoteId),
  OpenCreditNotePDF: (creditNoteId: number) => call("main.App.OpenCreditNotePDF", creditNoteId),
  /** The saved file's path; empty when the user cancelled. */
  SaveCreditNoteEInvoice: (creditNoteId: number, format: string) =>
    call("main.App.SaveCreditNoteEInvoice", creditNoteId, format),
  SaveStatementPDF: (filter: StatementFilter) => call("main.App.SaveStatementPDF", filter),
  OpenStatementPDF: (filter: StatementFilter) => call("main.App.OpenStatementPDF", filter),
  PreviewInvoicePDF: (preview: BrandPreview) => call("main.App.PreviewInvoicePDF", preview),
  PickLogoImage: () => call("main.App.PickLogoImage"),
  PickBackupFolder: () => call("main.App.PickBackupFolder"),
  PickRestoreFile: () => call("main.App.PickRestoreFile"),
  RestoreFromBackup: (path: string) => call("main.App.RestoreFromBackup", path),
  HasPendingRestore: () => call("main.App.HasPendingRestore"),
  CancelPendingRestore: () => call("main.App.CancelPendingRestore"),
  /** Answered once: later calls give null. */
  TakeRestoreFailure: () => call("main.App.TakeRestoreFailure"),
  SaveCSV: (defaultName: string, bytes: Base64) => call("main.App.SaveCSV", defaultName, bytes),
  Quit: () => call("main.App.Quit"),
  OpenURL: (url: string) => call("main.App.OpenURL", url),
  LoginItemStatus: () => call("main.App.LoginItemStatus"),
  SetLoginItem: (enabled: boolean) => call("main.App.SetLoginItem", enabled),
  OpenStartupSettings: () => call("main.App.OpenStartupSettings"),
};

export const customers = {
  List: (filter: CustomerFilter) => list(call("customers.Service.List", filter)),
  ListPage: (filter: CustomerFilter, offset: number, limit: number) =>
    page(call("customers.Service.ListPage", filter, offset, limit), "customers"),
  Create: (input: CustomerInput) => call("customers.Service.Create", input),
  Update: (id: number, input: CustomerInput) => call("customers.Service.Update", id, input),
  SetArchived: (id: number, archived: boolean) => call("customers.Service.SetArchived", id, archived),
  Delete: (id: number) => call("customers.Service.Delete", id),
};

export const invoices = {
  List: (filter: InvoiceFilter) => list(call("invoices.Service.List", filter)),
  ListPage: (filter: InvoiceFilter, offset: number, limit: number) =>
    page(call("invoices.Service.ListPage", filter, offset, limit), "invoices"),
  Get: (id: number) => call("invoices.Service.Get", id),
  Create: (input: InvoiceInput) => call("invoices.Service.Create", input),
  Update: (id: number, input: InvoiceInput) => call("invoices.Service.Update", id, input),
  Delete: (id: number) => call("invoices.Service.Delete", id),
  ChangeStatus: (id: number, status: InvoiceStatus) => call("invoices.Service.ChangeStatus", id, status),
  RecordPayment: (id: number, input: PaymentInput) => call("invoices.Service.RecordPayment", id, input),
  DeletePayment: (paymentId: number) => call("invoices.Service.DeletePayment", paymentId),
  MarkOverdue: () => call("invoices.Service.MarkOverdue"),
};

export const creditNotes = {
  ListPage: (filter: CreditNoteFilter, offset: number, limit: number) =>
    page(call("creditnotes.Service.ListPage", filter, offset, limit), "creditNotes"),
  Get: (id: number) => call("creditnotes.Service.Get", id),
  Create: (input: CreditNoteInput) => call("creditnotes.Service.Create", input),
  Update: (id: number, input: CreditNoteInput) => call("creditnotes.Service.Update", id, input),
  Delete: (id: number) => call("creditnotes.Service.Delete", id),
  Issue: (id: number) => call("creditnotes.Service.Issue", id),
  RecordRefund: (id: number, input: CreditNoteRefundInput) => call("creditnotes.Service.RecordRefund", id, input),
  DeleteRefund: (refundId: number) => call("creditnotes.Service.DeleteRefund", refundId),
};

export const statements = {
  Generate: (filter: StatementFilter) => call("statements.Service.Generate", filter),
};

// Named csvExports because `exports` means something else to CommonJS tooling.
export const csvExports = {
  CustomersCSV: () => call("exports.Service.CustomersCSV"),
  InvoicesCSV: () => call("exports.Service.InvoicesCSV"),
  PaymentsCSV: () => call("exports.Service.PaymentsCSV"),
  CreditNotesCSV: () => call("exports.Service.CreditNotesCSV"),
};

export const email = {
  GetConfig: () => call("email.Service.GetConfig"),
  SaveConfig: (input: EmailSaveConfigInput) => call("email.Service.SaveConfig", input),
  TestSend: () => call("email.Service.TestSend"),
  SendInvoice: (input: SendInvoiceInput) => call("email.Service.SendInvoice", input),
  SendCreditNote: (input: SendCreditNoteInput) => call("email.Service.SendCreditNote", input),
  SendStatement: (input: SendStatementInput) => call("email.Service.SendStatement", input),
};

export const recurring = {
  List: () => list(call("recurring.Service.List")),
  Get: (id: number) => call("recurring.Service.Get", id),
  Create: (input: RecurringInput) => call("recurring.Service.Create", input),
  Update: (id: number, input: RecurringInput) => call("recurring.Service.Update", id, input),
  Delete: (id: number) => call("recurring.Service.Delete", id),
  SetPaused: (id: number, paused: boolean) => call("recurring.Service.SetPaused", id, paused),
  RunNow: (id: number) => call("recurring.Service.RunNow", id),
  GenerateDue: () => call("recurring.Service.GenerateDue"),
  ResolveCatchUp: (id: number, choice: CatchUpChoice) => call("recurring.Service.ResolveCatchUp", id, choice),
};

/** The backend sends an empty list of gaps as null; the page always gets lists. */
export interface Readiness extends Omit<ReadinessAsSent, "blocking" | "advisory"> {
  blocking: Gap[];
  advisory: Gap[];
}

async function readiness(reply: Promise<ReadinessAsSent>): Promise<Readiness> {
  const r = await reply;
  return { canSend: r.canSend, blocking: r.blocking ?? [], advisory: r.advisory ?? [] };
}

export const settings = {
  GetCompany: () => call("settings.Service.GetCompany"),
  SaveCompany: (company: CompanySettings) => call("settings.Service.SaveCompany", company),
  GetRegional: () => call("settings.Service.GetRegional"),
  SaveRegional: (regional: RegionalSettings) => call("settings.Service.SaveRegional", regional),
  GetInvoiceNumberConfig: () => call("settings.Service.GetInvoiceNumberConfig"),
  SaveInvoiceNumberConfig: (config: InvoiceNumberConfig) => call("settings.Service.SaveInvoiceNumberConfig", config),
  GetEinvoice: () => call("settings.Service.GetEinvoice"),
  SaveEinvoice: (value: EinvoiceSettings) => call("settings.Service.SaveEinvoice", value),
  GetBrand: () => call("settings.Service.GetBrand"),
  SaveBrand: (brand: BrandSettings) => call("settings.Service.SaveBrand", brand),
  GetUpdateSettings: () => call("settings.Service.GetUpdateSettings"),
  SaveUpdateSettings: (value: UpdateSettings) => call("settings.Service.SaveUpdateSettings", value),
  InvoiceReadiness: () => readiness(call("settings.Service.InvoiceReadiness")),
  OnboardingRequired: () => call("settings.Service.OnboardingRequired"),
  MarkOnboardingComplete: () => call("settings.Service.MarkOnboardingComplete"),
};

export const einvoice = {
  Check: (invoiceId: number, format: string) => call("einvoice.Service.Check", invoiceId, format),
  CheckCreditNote: (creditNoteId: number, format: string) =>
    call("einvoice.Service.CheckCreditNote", creditNoteId, format),
};

export const backup = {
  GetConfig: () => call("backup.Service.GetConfig"),
  SaveConfig: (config: BackupConfig) => call("backup.Service.SaveConfig", config),
  BackupNow: () => call("backup.Service.BackupNow"),
  ListBackups: () => list(call("backup.Service.ListBackups")),
};

export const activity = {
  List: (entityType: string, limit: number) => list(call("activity.Service.List", entityType, limit)),
};

export const updates = {
  Check: () => call("updates.Service.Check"),
  LastResult: () => call("updates.Service.LastResult"),
  Install: () => call("updates.Service.Install"),
};
