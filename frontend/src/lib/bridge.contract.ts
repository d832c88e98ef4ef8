// Made from the backend's operation table by ledgora-contract; do not edit.
// `cmake --build build --target contract` writes it again.

/** How the backend's refusal is told apart; the message is for people. */
export type ErrorKind = "other" | "notFound" | "invalid" | "deadline" | "conflict";
export const ERROR_KINDS: readonly ErrorKind[] = ["other", "notFound", "invalid", "deadline", "conflict"];

/** Standard Base64 with padding. */
export type Base64 = string;

export interface ActivityEntry {
  id: number;
  timestamp: string;
  entityType: string;
  action: string;
  summary: string;
  /** The record before the change, as JSON text; absent when there was none. */
  before?: string;
  /** The record after the change, as JSON text; absent when there is none. */
  after?: string;
}

export interface BackupConfig {
  folder: string;
  schedule: string;
  retainCount: number;
  lastRunAt: string;
  /** When the newest backup was last read back and checked; empty when none was. */
  lastVerifiedAt: string;
}

export interface CreditNoteInput {
  invoiceId: number;
  /** Credit in full: every invoice line copied, lines ignored. */
  full: boolean;
  /** Empty: today. */
  issueDate: DateText;
  reason: string;
  notes: string;
  footerOverride: string;
  lines: CreditNoteLineInput[];
  vatExemptions: VatExemption[];
}

/** An accounting date, YYYY-MM-DD. */
export type DateText = string;

export interface CreditNoteLineInput {
  /** The invoice line it credits; 0 for a line of its own. */
  invoiceLineId: number;
  description: string;
  quantity: DecimalText;
  unitPrice: DecimalText;
  discountPercent: DecimalText;
  taxLabel: string;
  taxRatePercent: DecimalText;
  /** Empty means "C62" (one). */
  unitCode: string;
  /** Empty: taken from the rate (above 0 is "S"). */
  vatCategory: string;
}

/** Money, quantities and percentages as exact decimal text, never numbers. */
export type DecimalText = string;

export interface VatExemption {
  category: string;
  reasonCode: string;
  reasonText: string;
}

export interface CreditNoteDetail {
  creditNote: CreditNote;
  lines: CreditNoteLine[];
  refunds: CreditNoteRefund[];
  vatExemptions: VatExemption[];
}

export interface CreditNote {
  id: number;
  number: string;
  invoiceId: number;
  invoiceNumber: string;
  invoiceIssueDate: DateText;
  customerId: number;
  customerName: string;
  customerEmail: string;
  customerBillingAddress: string;
  issueDate: DateText;
  currencyCode: string;
  status: CreditNoteStatus;
  subtotal: DecimalText;
  taxTotal: DecimalText;
  total: DecimalText;
  amountRefunded: DecimalText;
  reason: string | null;
  notes: string | null;
  footerOverride: string | null;
  /** Empty while a draft. */
  issuedAt: string;
}

export type CreditNoteStatus = "draft" | "issued";

export interface CreditNoteLine {
  id: number;
  creditNoteId: number;
  /** 0 when it credits no invoice line. */
  invoiceLineId: number;
  description: string;
  quantity: DecimalText;
  unitPrice: DecimalText;
  discountPercent: DecimalText;
  taxLabel: string;
  taxRatePercent: DecimalText;
  lineSubtotal: DecimalText;
  lineTax: DecimalText;
  lineTotal: DecimalText;
  unitCode: string;
  vatCategory: string;
}

export interface CreditNoteRefund {
  id: number;
  creditNoteId: number;
  refundDate: DateText;
  amount: DecimalText;
  method: string | null;
  reference: string | null;
  notes: string | null;
}

export interface CreditNoteFilter {
  status: string;
  customerId: number;
  invoiceId: number;
  search: string;
}

export interface CreditNotePage {
  total: number;
  creditNotes: CreditNote[];
}

export interface CreditNoteRefundInput {
  refundDate: DateText;
  amount: DecimalText;
  method: string;
  reference: string;
  notes: string;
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
  addressStreet: string;
  addressLine2: string;
  addressPostcode: string;
  addressCity: string;
  addressSubdivision: string;
  addressCountry: string;
  vatId: string;
  buyerReference: string;
  endpointScheme: string;
  endpointId: string;
  einvoiceFormat: string;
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
  addressStreet: string;
  addressLine2: string;
  addressPostcode: string;
  addressCity: string;
  addressSubdivision: string;
  addressCountry: string;
  vatId: string;
  buyerReference: string;
  endpointScheme: string;
  endpointId: string;
  einvoiceFormat: string;
}

export interface CustomerFilter {
  includeArchived: boolean;
  search: string;
}

export interface CustomerPage {
  total: number;
  customers: Customer[];
}

export interface EInvoiceReadiness {
  format: string;
  formatLabel: string;
  problems: EInvoiceProblem[];
}

export interface EInvoiceProblem {
  where: string;
  message: string;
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

export interface SendCreditNoteInput {
  creditNoteId: number;
  to: string;
  cc: string;
  subject: string;
  bodyText: string;
}

export interface SendInvoiceInput {
  invoiceId: number;
  to: string;
  cc: string;
  subject: string;
  bodyText: string;
  /** empty: no e-invoice attached; else facturx, xrechnung-cii, xrechnung-ubl or peppol */
  einvoiceFormat: string;
}

export interface SendStatementInput {
  filter: StatementFilter;
  to: string;
  cc: string;
  subject: string;
  bodyText: string;
}

export interface StatementFilter {
  customerId: number;
  fromDate: DateText;
  toDate: DateText;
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
  amountCredited: DecimalText;
  amountRefunded: DecimalText;
  balance: DecimalText;
  notes: string | null;
  footerOverride: string | null;
  buyerReference: string;
  orderReference: string;
  deliveryDate: DateText;
  periodStart: DateText;
  periodEnd: DateText;
  taxCurrencyCode: string;
  taxExchangeRate: DecimalText;
}

export type InvoiceStatus = "draft" | "sent" | "overdue" | "paid" | "void";

export interface InvoiceInput {
  customerId: number;
  issueDate: DateText;
  dueDate: DateText;
  currencyCode: string;
  status: string;
  notes: string;
  footerOverride: string;
  lines: LineInput[];
  buyerReference: string;
  orderReference: string;
  deliveryDate: DateText;
  periodStart: DateText;
  periodEnd: DateText;
  taxCurrencyCode: string;
  taxExchangeRate: DecimalText;
  vatExemptions: VatExemption[];
}

export interface LineInput {
  description: string;
  quantity: DecimalText;
  unitPrice: DecimalText;
  discountPercent: DecimalText;
  taxLabel: string;
  taxRatePercent: DecimalText;
  /** Empty means "C62" (one). */
  unitCode: string;
  /** Empty: taken from the rate (above 0 is "S"). */
  vatCategory: string;
}

export interface InvoiceDetail {
  invoice: Invoice;
  lines: Line[];
  payments: Payment[];
  vatExemptions: VatExemption[];
}

export interface Line {
  id: number;
  invoiceId: number;
  description: string;
  quantity: DecimalText;
  unitPrice: DecimalText;
  discountPercent: DecimalText;
  taxLabel: string;
  taxRatePercent: DecimalText;
  lineSubtotal: DecimalText;
  lineTax: DecimalText;
  lineTotal: DecimalText;
  unitCode: string;
  vatCategory: string;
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

export interface InvoiceFilter {
  status: string;
  customerId: number;
  search: string;
}

export interface InvoicePage {
  total: number;
  invoices: Invoice[];
}

export interface PaymentInput {
  paymentDate: DateText;
  amount: DecimalText;
  method: string;
  reference: string;
  notes: string;
}

export interface AppInfo {
  version: string;
  dataDir: string;
  logFile: string;
  /** apt or Flatpak keeps this copy up to date, so it never checks for updates itself. */
  packageManaged: boolean;
  /** Runs inside the Flatpak sandbox, so the desktop's portal starts it at login. */
  inFlatpak: boolean;
}

export interface LoginItemStatus {
  enabled: boolean;
  /** "" (the program controls it), "desktopSettings" (switched off in the desktop's settings) or "policy". */
  managedBy: string;
}

export interface BrandPreview {
  company: CompanySettings;
  accentColor: string;
  logoSize: string;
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
  addressStreet: string;
  addressLine2: string;
  addressPostcode: string;
  addressCity: string;
  addressSubdivision: string;
  addressCountry: string;
  vatId: string;
  bankIban: string;
  bankBic: string;
  bankAccountHolder: string;
}

export interface RestoreFailure {
  /** The chosen backup file; empty when the queued restore could not be read. */
  source: string;
  reason: string;
  /** False only when the previous books could not be put back in place. */
  booksUnchanged: boolean;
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
  vatExemptions: VatExemption[];
}

export interface RecurringDetail {
  template: RecurringTemplate;
  lines: RecurringLine[];
  vatExemptions: VatExemption[];
}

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
  catchUp: CatchUpState | null;
}

export type Cadence = "weekly" | "monthly" | "quarterly" | "yearly";

export type CatchUpState = "waiting" | "all";

export interface RecurringLine {
  id: number;
  description: string;
  quantity: DecimalText;
  unitPrice: DecimalText;
  discountPercent: DecimalText;
  taxLabel: string;
  taxRatePercent: DecimalText;
  unitCode: string;
  vatCategory: string;
}

export interface GenerateDueResult {
  created: number[];
  dueTemplates: number;
  failed: number;
  skippedArchived: number;
  awaitingDecision: number;
}

export interface CatchUpResult {
  created: number[];
  template: RecurringTemplate;
}

export interface RunNowResult {
  created: boolean;
  invoiceId: number;
  invoiceNumber: string;
}

export interface BrandSettings {
  accentColor: string;
  logoSize: string;
}

export interface EinvoiceSettings {
  defaultFormat: string;
  contactName: string;
  contactPhone: string;
  contactEmail: string;
  endpointScheme: string;
  endpointId: string;
}

export interface InvoiceNumberConfig {
  prefix: string;
  next: number;
  padding: number;
  footerText: string;
  defaultPaymentDays: number;
  paymentCode: boolean;
  lockOnceSent: boolean;
  creditNotePrefix: string;
  creditNoteNext: number;
  creditNotePadding: number;
}

export interface RegionalSettings {
  dateFormat: string;
  defaultCurrency: string;
  numberFormat: string;
}

export interface UpdateSettings {
  checkEnabled: boolean;
}

export interface Readiness {
  canSend: boolean;
  blocking: Gap[] | null;
  advisory: Gap[] | null;
}

export interface Gap {
  field: string;
  label: string;
  detail: string;
  tab: string;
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

export interface StatementLine {
  date: DateText;
  reference: string;
  description: string;
  direction: string;
  debit: DecimalText;
  credit: DecimalText;
  runningBalance: DecimalText;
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

/** Every operation the page can call: its arguments in order, and its answer. */
export interface Operations {
  "activity.Service.List": { args: [string, number]; result: ActivityEntry[] | null };
  "backup.Service.BackupNow": { args: []; result: string };
  "backup.Service.GetConfig": { args: []; result: BackupConfig };
  "backup.Service.ListBackups": { args: []; result: string[] | null };
  "backup.Service.SaveConfig": { args: [BackupConfig]; result: void };
  "creditnotes.Service.Create": { args: [CreditNoteInput]; result: CreditNoteDetail };
  "creditnotes.Service.Delete": { args: [number]; result: void };
  "creditnotes.Service.DeleteRefund": { args: [number]; result: CreditNoteDetail };
  "creditnotes.Service.Get": { args: [number]; result: CreditNoteDetail };
  "creditnotes.Service.Issue": { args: [number]; result: CreditNoteDetail };
  "creditnotes.Service.ListPage": { args: [CreditNoteFilter, number, number]; result: CreditNotePage };
  "creditnotes.Service.RecordRefund": { args: [number, CreditNoteRefundInput]; result: CreditNoteDetail };
  "creditnotes.Service.RenderPDF": { args: [number]; result: Base64 };
  "creditnotes.Service.Update": { args: [number, CreditNoteInput]; result: CreditNoteDetail };
  "customers.Service.Create": { args: [CustomerInput]; result: Customer };
  "customers.Service.Delete": { args: [number]; result: void };
  "customers.Service.Get": { args: [number]; result: Customer };
  "customers.Service.List": { args: [CustomerFilter]; result: Customer[] };
  "customers.Service.ListPage": { args: [CustomerFilter, number, number]; result: CustomerPage };
  "customers.Service.SetArchived": { args: [number, boolean]; result: Customer };
  "customers.Service.Update": { args: [number, CustomerInput]; result: Customer };
  "einvoice.Service.Check": { args: [number, string]; result: EInvoiceReadiness };
  "einvoice.Service.CheckCreditNote": { args: [number, string]; result: EInvoiceReadiness };
  "einvoice.Service.Export": { args: [number, string]; result: string };
  "einvoice.Service.ExportCreditNote": { args: [number, string]; result: string };
  "email.Service.GetConfig": { args: []; result: EmailConfig };
  "email.Service.SaveConfig": { args: [EmailSaveConfigInput]; result: void };
  "email.Service.SendCreditNote": { args: [SendCreditNoteInput]; result: void };
  "email.Service.SendInvoice": { args: [SendInvoiceInput]; result: void };
  "email.Service.SendStatement": { args: [SendStatementInput]; result: void };
  "email.Service.TestSend": { args: []; result: void };
  "exports.Service.CreditNotesCSV": { args: []; result: Base64 };
  "exports.Service.CustomersCSV": { args: []; result: Base64 };
  "exports.Service.InvoicesCSV": { args: []; result: Base64 };
  "exports.Service.PaymentsCSV": { args: []; result: Base64 };
  "invoices.Service.ChangeStatus": { args: [number, string]; result: Invoice };
  "invoices.Service.Create": { args: [InvoiceInput]; result: InvoiceDetail };
  "invoices.Service.Delete": { args: [number]; result: void };
  "invoices.Service.DeletePayment": { args: [number]; result: InvoiceDetail };
  "invoices.Service.Get": { args: [number]; result: InvoiceDetail };
  "invoices.Service.List": { args: [InvoiceFilter]; result: Invoice[] };
  "invoices.Service.ListPage": { args: [InvoiceFilter, number, number]; result: InvoicePage };
  "invoices.Service.MarkOverdue": { args: []; result: number };
  "invoices.Service.RecordEmailSent": { args: [number, string]; result: InvoiceDetail };
  "invoices.Service.RecordPayment": { args: [number, PaymentInput]; result: InvoiceDetail };
  "invoices.Service.RenderPDF": { args: [number]; result: Base64 };
  "invoices.Service.Update": { args: [number, InvoiceInput]; result: InvoiceDetail };
  "main.App.CancelPendingRestore": { args: []; result: void };
  "main.App.GetAppInfo": { args: []; result: AppInfo };
  "main.App.HasPendingRestore": { args: []; result: boolean };
  "main.App.LoginItemStatus": { args: []; result: LoginItemStatus };
  "main.App.OpenCreditNotePDF": { args: [number]; result: void };
  "main.App.OpenInvoicePDF": { args: [number]; result: void };
  "main.App.OpenStartupSettings": { args: []; result: void };
  "main.App.OpenStatementPDF": { args: [StatementFilter]; result: void };
  "main.App.OpenURL": { args: [string]; result: void };
  "main.App.PickBackupFolder": { args: []; result: string };
  "main.App.PickLogoImage": { args: []; result: string };
  "main.App.PickRestoreFile": { args: []; result: string };
  "main.App.PreviewInvoicePDF": { args: [BrandPreview]; result: string };
  "main.App.Quit": { args: []; result: void };
  "main.App.ReadLogTail": { args: [number]; result: string };
  "main.App.RestoreFromBackup": { args: [string]; result: void };
  "main.App.SaveCSV": { args: [string, Base64]; result: string };
  "main.App.SaveCreditNoteEInvoice": { args: [number, string]; result: string };
  "main.App.SaveCreditNotePDF": { args: [number]; result: string };
  "main.App.SaveEInvoice": { args: [number, string]; result: string };
  "main.App.SaveInvoicePDF": { args: [number]; result: string };
  "main.App.SaveStatementPDF": { args: [StatementFilter]; result: string };
  "main.App.SetLoginItem": { args: [boolean]; result: void };
  "main.App.TakeRestoreFailure": { args: []; result: RestoreFailure | null };
  "recurring.Service.Create": { args: [RecurringInput]; result: RecurringDetail };
  "recurring.Service.Delete": { args: [number]; result: void };
  "recurring.Service.GenerateDue": { args: []; result: GenerateDueResult };
  "recurring.Service.Get": { args: [number]; result: RecurringDetail };
  "recurring.Service.List": { args: []; result: RecurringTemplate[] };
  "recurring.Service.ResolveCatchUp": { args: [number, string]; result: CatchUpResult };
  "recurring.Service.RunNow": { args: [number]; result: RunNowResult };
  "recurring.Service.SetPaused": { args: [number, boolean]; result: RecurringTemplate };
  "recurring.Service.Update": { args: [number, RecurringInput]; result: RecurringDetail };
  "settings.Service.Get": { args: [string]; result: string };
  "settings.Service.GetBrand": { args: []; result: BrandSettings };
  "settings.Service.GetCompany": { args: []; result: CompanySettings };
  "settings.Service.GetEinvoice": { args: []; result: EinvoiceSettings };
  "settings.Service.GetInvoiceNumberConfig": { args: []; result: InvoiceNumberConfig };
  "settings.Service.GetMany": { args: [string[]]; result: Record<string, string> };
  "settings.Service.GetRegional": { args: []; result: RegionalSettings };
  "settings.Service.GetUpdateSettings": { args: []; result: UpdateSettings };
  "settings.Service.InvoiceReadiness": { args: []; result: Readiness };
  "settings.Service.MarkOnboardingComplete": { args: []; result: void };
  "settings.Service.OnboardingRequired": { args: []; result: boolean };
  "settings.Service.SaveBrand": { args: [BrandSettings]; result: void };
  "settings.Service.SaveCompany": { args: [CompanySettings]; result: void };
  "settings.Service.SaveEinvoice": { args: [EinvoiceSettings]; result: void };
  "settings.Service.SaveInvoiceNumberConfig": { args: [InvoiceNumberConfig]; result: void };
  "settings.Service.SaveRegional": { args: [RegionalSettings]; result: void };
  "settings.Service.SaveUpdateSettings": { args: [UpdateSettings]; result: void };
  "statements.Service.Generate": { args: [StatementFilter]; result: Statement };
  "statements.Service.RenderPDF": { args: [StatementFilter]; result: Base64 };
  "updates.Service.Check": { args: []; result: UpdateStatus };
  "updates.Service.Install": { args: []; result: void };
  "updates.Service.LastResult": { args: []; result: UpdateStatus };
}
