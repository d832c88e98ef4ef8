// The one way the page reaches the backend: a named operation with
// positional JSON arguments, answered with JSON or the backend's error text.
// Every operation has its own wrapper with a fixed path, so a search for a
// path finds every caller and no path is ever assembled at run time.

type Handler = { postMessage(message: unknown): Promise<unknown> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: { bridge?: Handler } };
  }
}

/** How the backend's refusal is told apart; the message is for people. */
export type ErrorKind = "other" | "notFound" | "invalid" | "deadline" | "conflict";
const ERROR_KINDS: readonly string[] = ["other", "notFound", "invalid", "deadline", "conflict"] satisfies ErrorKind[];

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
  return new BridgeError(message, typeof kind === "string" && ERROR_KINDS.includes(kind) ? (kind as ErrorKind) : "other");
}

export async function call<T>(path: string, ...args: unknown[]): Promise<T> {
  const handler = window.webkit?.messageHandlers?.bridge;
  if (!handler) throw new BridgeError("the Ledgora backend is not available in this window");
  let reply: unknown;
  try {
    reply = await handler.postMessage({ path, args });
  } catch (err) {
    throw refusal(err instanceof Error ? err.message : String(err));
  }
  if (reply === undefined || reply === null || reply === "") return undefined as T;
  return JSON.parse(reply as string) as T;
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

async function page<K extends string, T>(reply: Promise<{ total: number } & { [k in K]: T[] | null }>, key: K): Promise<Page<T>> {
  const r = await reply;
  return { total: r.total, rows: r[key] ?? [] };
}

// ---- Records ---------------------------------------------------------------
// Money, quantities and percentages are exact decimal text, never numbers.
export type DecimalText = string;
/** An accounting date, YYYY-MM-DD. */
export type DateText = string;
/** Standard Base64 with padding. */
export type Base64 = string;

export interface AppInfo {
  version: string;
  dataDir: string;
  logFile: string;
  store: boolean;
}

export interface CompanySettings {
  name: string;
  email: string;
  phone: string;
  address: string;
  website: string;
  taxId: string;
  logoPath: string;
  paymentDetails: string;
  paymentLinkUrl: string;
}

export type DateFormat = "YYYY-MM-DD" | "DD/MM/YYYY" | "MM/DD/YYYY";
export type NumberFormat = "1,234.56" | "1.234,56" | "1 234,56";

export interface RegionalSettings {
  dateFormat: string;
  defaultCurrency: string;
  numberFormat: string;
}

export interface InvoiceNumberConfig {
  prefix: string;
  next: number;
  padding: number;
  footerText: string;
  defaultPaymentDays: number;
}

export interface BrandSettings {
  accentColor: string;
  logoSize: string;
}

export interface UpdateSettings {
  checkEnabled: boolean;
}

export interface Gap {
  field: string;
  label: string;
  detail: string;
  tab: string;
}

export interface Readiness {
  canSend: boolean;
  blocking: Gap[];
  advisory: Gap[];
}

export interface BrandPreview {
  company: CompanySettings;
  accentColor: string;
  logoSize: string;
}

export interface Customer {
  id: number;
  code: string | null;
  name: string;
  email: string | null;
  phone: string | null;
  billingAddress: string | null;
  defaultCurrencyCode: string;
  paymentTermsDays: number;
  notes: string | null;
  isArchived: boolean;
}

export interface CustomerInput {
  code: string;
  name: string;
  email: string;
  phone: string;
  billingAddress: string;
  defaultCurrencyCode: string;
  paymentTermsDays: number;
  notes: string;
}

export interface CustomerFilter {
  search: string;
  includeArchived: boolean;
}

export type InvoiceStatus = "draft" | "sent" | "overdue" | "paid" | "void";

export interface LineInput {
  description: string;
  quantity: DecimalText;
  unitPrice: DecimalText;
  discountPercent: DecimalText;
  taxLabel: string;
  taxRatePercent: DecimalText;
}

export interface Line extends LineInput {
  id: number;
  invoiceId: number;
  lineSubtotal: DecimalText;
  lineTax: DecimalText;
  lineTotal: DecimalText;
}

export interface Invoice {
  id: number;
  number: string;
  customerId: number;
  customerName: string;
  customerEmail: string;
  customerBillingAddress: string;
  issueDate: DateText;
  dueDate: DateText;
  currencyCode: string;
  status: InvoiceStatus;
  subtotal: DecimalText;
  taxTotal: DecimalText;
  total: DecimalText;
  amountPaid: DecimalText;
  balance: DecimalText;
  notes: string | null;
  footerOverride: string | null;
}

export interface Payment {
  id: number;
  invoiceId: number;
  paymentDate: DateText;
  amount: DecimalText;
  method: string | null;
  reference: string | null;
  notes: string | null;
}

export interface InvoiceDetail {
  invoice: Invoice;
  lines: Line[];
  payments: Payment[];
}

export interface InvoiceInput {
  customerId: number;
  issueDate: DateText;
  dueDate: DateText;
  currencyCode: string;
  status: string;
  notes: string;
  footerOverride: string;
  lines: LineInput[];
}

export interface PaymentInput {
  paymentDate: DateText;
  amount: DecimalText;
  method: string;
  reference: string;
  notes: string;
}

export interface InvoiceFilter {
  status: string;
  customerId: number;
  search: string;
}

export interface StatementFilter {
  customerId: number;
  fromDate: DateText;
  toDate: DateText;
}

export interface StatementLine {
  date: DateText;
  reference: string;
  description: string;
  direction: string;
  debit: DecimalText;
  credit: DecimalText;
  runningBalance: DecimalText;
}

export interface Statement {
  customerId: number;
  customerName: string;
  customerEmail: string;
  customerAddress: string;
  currencyCode: string;
  fromDate: DateText;
  toDate: DateText;
  openingBalance: DecimalText;
  closingBalance: DecimalText;
  totalDebits: DecimalText;
  totalCredits: DecimalText;
  lines: StatementLine[];
  otherCurrencyInvoices: number;
  generatedAt: string;
}

export interface ActivityEntry {
  id: number;
  timestamp: string;
  entityType: string;
  action: string;
  summary: string;
  /** Snapshots as JSON text; absent when the change has none. */
  before?: string;
  after?: string;
}

export interface EmailConfig {
  host: string;
  port: number;
  username: string;
  encryption: string;
  fromName: string;
  fromEmail: string;
  hasPassword: boolean;
}

export type Encryption = "starttls" | "tls" | "none";

export interface EmailSaveConfigInput {
  host: string;
  port: number;
  username: string;
  password: string;
  encryption: string;
  fromName: string;
  fromEmail: string;
  clearPassword: boolean;
}

export interface SendInvoiceInput {
  invoiceId: number;
  to: string;
  cc: string;
  subject: string;
  bodyText: string;
}

export interface SendStatementInput {
  filter: StatementFilter;
  to: string;
  cc: string;
  subject: string;
  bodyText: string;
}

export type Cadence = "weekly" | "monthly" | "quarterly" | "yearly";

export interface RecurringTemplate {
  id: number;
  name: string;
  customerId: number;
  customerName: string;
  customerArchived: boolean;
  cadence: Cadence;
  dayOfMonth: number | null;
  dayOfWeek: number | null;
  startDate: DateText;
  endDate: DateText | null;
  nextRunDate: DateText;
  lastRunDate: DateText | null;
  currencyCode: string;
  paymentTermsDays: number;
  autoSend: boolean;
  notes: string | null;
  footerOverride: string | null;
  isPaused: boolean;
  /** "waiting" while a catch-up of more than a year waits for the user's choice. */
  catchUp: "waiting" | "all" | null;
}

export interface RecurringLine extends LineInput {
  id: number;
}

export interface RecurringDetail {
  template: RecurringTemplate;
  lines: RecurringLine[];
}

export interface RecurringInput {
  name: string;
  customerId: number;
  cadence: string;
  dayOfMonth: number | null;
  dayOfWeek: number | null;
  startDate: DateText;
  endDate: DateText;
  currencyCode: string;
  paymentTermsDays: number;
  autoSend: boolean;
  notes: string;
  footerOverride: string;
  lines: LineInput[];
}

export interface GenerateDueResult {
  created: number[];
  dueTemplates: number;
  failed: number;
  skippedArchived: number;
  awaitingDecision: number;
}

/** Every missed period, only the latest run, or none (billing resumes after today). */
export type CatchUpChoice = "all" | "latest" | "skip";

export interface CatchUpResult {
  created: number[];
  template: RecurringTemplate;
}

export interface RunNowResult {
  created: boolean;
  invoiceId: number;
  invoiceNumber: string;
}

export type BackupSchedule = "off" | "daily" | "weekly";

export interface BackupConfig {
  folder: string;
  schedule: string;
  retainCount: number;
  lastRunAt: string;
  /** When the newest backup was last read back and checked; empty when none was. */
  lastVerifiedAt: string;
}

export interface UpdateStatus {
  current: string;
  latest: string;
  updateAvailable: boolean;
  updateRequired: boolean;
  downloadUrl: string;
  releaseNotes: string;
  checkedAt: string;
  error?: string;
  canInstall: boolean;
  installFailed: boolean;
}

/** Why the restore queued for this start was not applied. */
export interface RestoreFailure {
  /** The chosen backup file; empty when the queued restore could not be read. */
  source: string;
  reason: string;
  /** False only when the previous books could not be put back in place. */
  booksUnchanged: boolean;
}

export interface LoginItemStatus {
  enabled: boolean;
  /** "" (the program controls it), "desktopSettings" (switched off in the desktop's settings) or "policy". */
  managedBy: string;
}

// ---- Operations ------------------------------------------------------------

export const app = {
  GetAppInfo: () => call<AppInfo>("main.App.GetAppInfo"),
  ReadLogTail: (byteCount: number) => call<string>("main.App.ReadLogTail", byteCount),
  SaveInvoicePDF: (invoiceId: number) => call<string>("main.App.SaveInvoicePDF", invoiceId),
  OpenInvoicePDF: (invoiceId: number) => call<void>("main.App.OpenInvoicePDF", invoiceId),
  SaveStatementPDF: (filter: StatementFilter) => call<string>("main.App.SaveStatementPDF", filter),
  OpenStatementPDF: (filter: StatementFilter) => call<void>("main.App.OpenStatementPDF", filter),
  PreviewInvoicePDF: (preview: BrandPreview) => call<Base64>("main.App.PreviewInvoicePDF", preview),
  PickLogoImage: () => call<string>("main.App.PickLogoImage"),
  PickBackupFolder: () => call<string>("main.App.PickBackupFolder"),
  PickRestoreFile: () => call<string>("main.App.PickRestoreFile"),
  RestoreFromBackup: (path: string) => call<void>("main.App.RestoreFromBackup", path),
  HasPendingRestore: () => call<boolean>("main.App.HasPendingRestore"),
  CancelPendingRestore: () => call<void>("main.App.CancelPendingRestore"),
  /** Answered once: later calls give null. */
  TakeRestoreFailure: () => call<RestoreFailure | null>("main.App.TakeRestoreFailure"),
  SaveCSV: (defaultName: string, bytes: Base64) => call<string>("main.App.SaveCSV", defaultName, bytes),
  Quit: () => call<void>("main.App.Quit"),
  OpenURL: (url: string) => call<void>("main.App.OpenURL", url),
  LoginItemStatus: () => call<LoginItemStatus>("main.App.LoginItemStatus"),
  SetLoginItem: (enabled: boolean) => call<void>("main.App.SetLoginItem", enabled),
  OpenStartupSettings: () => call<void>("main.App.OpenStartupSettings"),
};

export const customers = {
  List: (filter: CustomerFilter) => list(call<Customer[] | null>("customers.Service.List", filter)),
  ListPage: (filter: CustomerFilter, offset: number, limit: number) =>
    page(call<{ total: number; customers: Customer[] | null }>("customers.Service.ListPage", filter, offset, limit), "customers"),
  Create: (input: CustomerInput) => call<Customer>("customers.Service.Create", input),
  Update: (id: number, input: CustomerInput) => call<Customer>("customers.Service.Update", id, input),
  SetArchived: (id: number, archived: boolean) =>
    call<Customer>("customers.Service.SetArchived", id, archived),
  Delete: (id: number) => call<void>("customers.Service.Delete", id),
};

export const invoices = {
  List: (filter: InvoiceFilter) => list(call<Invoice[] | null>("invoices.Service.List", filter)),
  ListPage: (filter: InvoiceFilter, offset: number, limit: number) =>
    page(call<{ total: number; invoices: Invoice[] | null }>("invoices.Service.ListPage", filter, offset, limit), "invoices"),
  Get: (id: number) => call<InvoiceDetail>("invoices.Service.Get", id),
  Create: (input: InvoiceInput) => call<InvoiceDetail>("invoices.Service.Create", input),
  Update: (id: number, input: InvoiceInput) => call<InvoiceDetail>("invoices.Service.Update", id, input),
  Delete: (id: number) => call<void>("invoices.Service.Delete", id),
  ChangeStatus: (id: number, status: InvoiceStatus) =>
    call<Invoice>("invoices.Service.ChangeStatus", id, status),
  RecordPayment: (id: number, input: PaymentInput) =>
    call<InvoiceDetail>("invoices.Service.RecordPayment", id, input),
  DeletePayment: (paymentId: number) => call<InvoiceDetail>("invoices.Service.DeletePayment", paymentId),
  MarkOverdue: () => call<number>("invoices.Service.MarkOverdue"),
};

export const statements = {
  Generate: (filter: StatementFilter) => call<Statement>("statements.Service.Generate", filter),
};

// Named csvExports because `exports` means something else to CommonJS tooling.
export const csvExports = {
  CustomersCSV: () => call<Base64>("exports.Service.CustomersCSV"),
  InvoicesCSV: () => call<Base64>("exports.Service.InvoicesCSV"),
  PaymentsCSV: () => call<Base64>("exports.Service.PaymentsCSV"),
};

export const email = {
  GetConfig: () => call<EmailConfig>("email.Service.GetConfig"),
  SaveConfig: (input: EmailSaveConfigInput) => call<void>("email.Service.SaveConfig", input),
  TestSend: () => call<void>("email.Service.TestSend"),
  SendInvoice: (input: SendInvoiceInput) => call<void>("email.Service.SendInvoice", input),
  SendStatement: (input: SendStatementInput) => call<void>("email.Service.SendStatement", input),
};

export const recurring = {
  List: () => list(call<RecurringTemplate[] | null>("recurring.Service.List")),
  Get: (id: number) => call<RecurringDetail>("recurring.Service.Get", id),
  Create: (input: RecurringInput) => call<RecurringDetail>("recurring.Service.Create", input),
  Update: (id: number, input: RecurringInput) => call<RecurringDetail>("recurring.Service.Update", id, input),
  Delete: (id: number) => call<void>("recurring.Service.Delete", id),
  SetPaused: (id: number, paused: boolean) => call<RecurringTemplate>("recurring.Service.SetPaused", id, paused),
  RunNow: (id: number) => call<RunNowResult>("recurring.Service.RunNow", id),
  GenerateDue: () => call<GenerateDueResult>("recurring.Service.GenerateDue"),
  ResolveCatchUp: (id: number, choice: CatchUpChoice) =>
    call<CatchUpResult>("recurring.Service.ResolveCatchUp", id, choice),
};

async function readiness(reply: Promise<Readiness>): Promise<Readiness> {
  const r = await reply;
  return { canSend: r.canSend, blocking: r.blocking ?? [], advisory: r.advisory ?? [] };
}

export const settings = {
  GetCompany: () => call<CompanySettings>("settings.Service.GetCompany"),
  SaveCompany: (company: CompanySettings) => call<void>("settings.Service.SaveCompany", company),
  GetRegional: () => call<RegionalSettings>("settings.Service.GetRegional"),
  SaveRegional: (regional: RegionalSettings) => call<void>("settings.Service.SaveRegional", regional),
  GetInvoiceNumberConfig: () => call<InvoiceNumberConfig>("settings.Service.GetInvoiceNumberConfig"),
  SaveInvoiceNumberConfig: (config: InvoiceNumberConfig) =>
    call<void>("settings.Service.SaveInvoiceNumberConfig", config),
  GetBrand: () => call<BrandSettings>("settings.Service.GetBrand"),
  SaveBrand: (brand: BrandSettings) => call<void>("settings.Service.SaveBrand", brand),
  GetUpdateSettings: () => call<UpdateSettings>("settings.Service.GetUpdateSettings"),
  SaveUpdateSettings: (value: UpdateSettings) => call<void>("settings.Service.SaveUpdateSettings", value),
  InvoiceReadiness: () => readiness(call<Readiness>("settings.Service.InvoiceReadiness")),
  OnboardingRequired: () => call<boolean>("settings.Service.OnboardingRequired"),
  MarkOnboardingComplete: () => call<void>("settings.Service.MarkOnboardingComplete"),
};

export const backup = {
  GetConfig: () => call<BackupConfig>("backup.Service.GetConfig"),
  SaveConfig: (config: BackupConfig) => call<void>("backup.Service.SaveConfig", config),
  BackupNow: () => call<string>("backup.Service.BackupNow"),
  ListBackups: () => list(call<string[] | null>("backup.Service.ListBackups")),
};

export const activity = {
  List: (entityType: string, limit: number) =>
    list(call<ActivityEntry[] | null>("activity.Service.List", entityType, limit)),
};

export const updates = {
  Check: () => call<UpdateStatus>("updates.Service.Check"),
  LastResult: () => call<UpdateStatus>("updates.Service.LastResult"),
  Install: () => call<void>("updates.Service.Install"),
};
