// The data cache: one key per read, invalidated by prefix after writes.
import { focusManager, keepPreviousData, QueryClient, queryOptions } from "@tanstack/react-query";
import * as bridge from "./bridge";
import type { BrandPreview, CreditNoteFilter, CustomerFilter, InvoiceFilter, StatementFilter } from "./bridge";
import { PAGE_SIZE, ReadSlots } from "./pages";

export const LOG_TAIL_BYTES = 65536;
export const ACTIVITY_LIMIT = 200;

// Each key extends the prefix it belongs under, so invalidating a prefix
// refreshes exactly the entries named after it: `invoices` every list
// whatever its filter, `recurring` the list and every open template,
// `settings`, `backup` the backup file list too.
const allCustomers = () => ["customers"] as const;
const allInvoices = () => ["invoices"] as const;
const allCreditNotes = () => ["creditNotes"] as const;
const allActivity = () => ["activity"] as const;
const recurringList = () => ["recurring"] as const;
const settings = () => ["settings"] as const;
const backupConfig = () => [...settings(), "backup"] as const;
const app = () => ["app"] as const;

export const keys = {
  allCustomers,
  customers: (filter: CustomerFilter) => [...allCustomers(), filter] as const,
  customerPage: (filter: CustomerFilter, index: number) => [...allCustomers(), "page", filter, index] as const,
  allInvoices,
  invoices: (filter: InvoiceFilter) => [...allInvoices(), filter] as const,
  invoicePage: (filter: InvoiceFilter, index: number) => [...allInvoices(), "page", filter, index] as const,
  invoice: (id: number) => ["invoice", id] as const,
  /** Under the invoice, so whatever refreshes the invoice checks it again. */
  einvoiceCheck: (id: number, format: string) => ["invoice", id, "einvoice", format] as const,
  allCreditNotes,
  creditNotePage: (filter: CreditNoteFilter, index: number) => [...allCreditNotes(), "page", filter, index] as const,
  /** Under every credit note, so any credit note write refreshes it. */
  creditNote: (id: number) => [...allCreditNotes(), "one", id] as const,
  creditNotesOf: (invoiceId: number) => [...allCreditNotes(), "ofInvoice", invoiceId] as const,
  creditNoteEInvoiceCheck: (id: number, format: string) =>
    [...allCreditNotes(), "one", id, "einvoice", format] as const,
  statement: (filter: StatementFilter) => ["statement", filter] as const,
  recurringList,
  recurring: (id: number) => [...recurringList(), id] as const,
  allActivity,
  activity: (entityType: string) => [...allActivity(), entityType, ACTIVITY_LIMIT] as const,
  settings,
  company: () => [...settings(), "company"] as const,
  regional: () => [...settings(), "regional"] as const,
  invoiceNumber: () => [...settings(), "invoiceNumber"] as const,
  brand: () => [...settings(), "brand"] as const,
  einvoiceSettings: () => [...settings(), "einvoice"] as const,
  updateSettings: () => [...settings(), "updates"] as const,
  emailConfig: () => [...settings(), "email"] as const,
  backupConfig,
  readiness: () => [...settings(), "readiness"] as const,
  backupList: () => [...backupConfig(), "list"] as const,
  pendingRestore: () => [...settings(), "pendingRestore"] as const,
  loginItem: () => [...settings(), "loginItem"] as const,
  invoicePreview: (input: BrandPreview) => [...settings(), "invoicePreview", input] as const,
  appInfo: () => [...app(), "info"] as const,
  logTail: () => [...app(), "logTail", LOG_TAIL_BYTES] as const,
  updates: () => ["updates"] as const,
  onboardingRequired: () => ["onboarding", "required"] as const,
};

// Pages further down share a few reads at a time, so scrolling never queues up
// dozens of them. A first page is read at once, as every keystroke of a search was.
const laterPages = new ReadSlots(3);
function readPage<T>(index: number, signal: AbortSignal, read: () => Promise<T>): Promise<T> {
  return index === 0 ? read() : laterPages.run(signal, read);
}
// A search's first page is read as the key is pressed, before its table asks
// for it; kept this long unasked-for, it is still there when the table does.
const PAGE_KEPT_MS = 1000;

export const queries = {
  customers: (filter: CustomerFilter) =>
    queryOptions({ queryKey: keys.customers(filter), queryFn: () => bridge.customers.List(filter) }),
  customerPage: (filter: CustomerFilter, index: number) =>
    queryOptions({
      queryKey: keys.customerPage(filter, index),
      gcTime: PAGE_KEPT_MS,
      queryFn: ({ signal }) =>
        readPage(index, signal, () => bridge.customers.ListPage(filter, index * PAGE_SIZE, PAGE_SIZE)),
    }),
  invoices: (filter: InvoiceFilter) =>
    queryOptions({ queryKey: keys.invoices(filter), queryFn: () => bridge.invoices.List(filter) }),
  invoicePage: (filter: InvoiceFilter, index: number) =>
    queryOptions({
      queryKey: keys.invoicePage(filter, index),
      gcTime: PAGE_KEPT_MS,
      queryFn: ({ signal }) =>
        readPage(index, signal, () => bridge.invoices.ListPage(filter, index * PAGE_SIZE, PAGE_SIZE)),
    }),
  invoice: (id: number | undefined) =>
    queryOptions({
      queryKey: keys.invoice(id ?? 0),
      queryFn: () => bridge.invoices.Get(id!),
      enabled: id !== undefined && id > 0,
    }),
  creditNotePage: (filter: CreditNoteFilter, index: number) =>
    queryOptions({
      queryKey: keys.creditNotePage(filter, index),
      gcTime: PAGE_KEPT_MS,
      queryFn: ({ signal }) =>
        readPage(index, signal, () => bridge.creditNotes.ListPage(filter, index * PAGE_SIZE, PAGE_SIZE)),
    }),
  creditNote: (id: number | undefined) =>
    queryOptions({
      queryKey: keys.creditNote(id ?? 0),
      queryFn: () => bridge.creditNotes.Get(id!),
      enabled: id !== undefined && id > 0,
    }),
  /** The credit notes of one invoice: a handful, read in one page. */
  creditNotesOf: (invoiceId: number) =>
    queryOptions({
      queryKey: keys.creditNotesOf(invoiceId),
      queryFn: async () =>
        (await bridge.creditNotes.ListPage({ status: "", customerId: 0, invoiceId, search: "" }, 0, PAGE_SIZE)).rows,
    }),
  statement: (filter: StatementFilter) =>
    queryOptions({
      queryKey: keys.statement(filter),
      queryFn: () => bridge.statements.Generate(filter),
      enabled: filter.customerId > 0 && filter.fromDate !== "" && filter.toDate !== "",
    }),
  recurringList: () => queryOptions({ queryKey: keys.recurringList(), queryFn: bridge.recurring.List }),
  recurring: (id: number | undefined) =>
    queryOptions({
      queryKey: keys.recurring(id ?? 0),
      queryFn: () => bridge.recurring.Get(id!),
      enabled: id !== undefined && id > 0,
    }),
  activity: (entityType: string) =>
    queryOptions({
      queryKey: keys.activity(entityType),
      queryFn: () => bridge.activity.List(entityType, ACTIVITY_LIMIT),
    }),
  company: () => queryOptions({ queryKey: keys.company(), queryFn: bridge.settings.GetCompany }),
  regional: () => queryOptions({ queryKey: keys.regional(), queryFn: bridge.settings.GetRegional }),
  invoiceNumber: () =>
    queryOptions({ queryKey: keys.invoiceNumber(), queryFn: bridge.settings.GetInvoiceNumberConfig }),
  brand: () => queryOptions({ queryKey: keys.brand(), queryFn: bridge.settings.GetBrand }),
  einvoiceSettings: () => queryOptions({ queryKey: keys.einvoiceSettings(), queryFn: bridge.settings.GetEinvoice }),
  updateSettings: () => queryOptions({ queryKey: keys.updateSettings(), queryFn: bridge.settings.GetUpdateSettings }),
  emailConfig: () => queryOptions({ queryKey: keys.emailConfig(), queryFn: bridge.email.GetConfig }),
  backupConfig: () => queryOptions({ queryKey: keys.backupConfig(), queryFn: bridge.backup.GetConfig }),
  readiness: () => queryOptions({ queryKey: keys.readiness(), queryFn: bridge.settings.InvoiceReadiness }),
  backupList: () => queryOptions({ queryKey: keys.backupList(), queryFn: bridge.backup.ListBackups }),
  pendingRestore: () => queryOptions({ queryKey: keys.pendingRestore(), queryFn: bridge.app.HasPendingRestore }),
  loginItem: () =>
    queryOptions({
      queryKey: keys.loginItem(),
      queryFn: bridge.app.LoginItemStatus,
      // The user can change it outside the program (desktop settings).
      refetchOnWindowFocus: true,
    }),
  invoicePreview: (input: BrandPreview) =>
    queryOptions({
      queryKey: keys.invoicePreview(input),
      queryFn: () => bridge.app.PreviewInvoicePDF(input),
      placeholderData: keepPreviousData,
    }),
  appInfo: () => queryOptions({ queryKey: keys.appInfo(), queryFn: bridge.app.GetAppInfo }),
  logTail: () =>
    queryOptions({
      queryKey: keys.logTail(),
      queryFn: () => bridge.app.ReadLogTail(LOG_TAIL_BYTES),
      enabled: false,
      staleTime: 5000,
    }),
  updates: () => queryOptions({ queryKey: keys.updates(), queryFn: bridge.updates.LastResult }),
  onboardingRequired: () =>
    queryOptions({ queryKey: keys.onboardingRequired(), queryFn: bridge.settings.OnboardingRequired }),
};

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 0,
        gcTime: 0,
        refetchOnMount: true,
        refetchOnWindowFocus: false,
        refetchOnReconnect: false,
        retry: false,
        // The backend is in the same process: the network state is irrelevant.
        networkMode: "always",
      },
      mutations: { retry: false, networkMode: "always" },
    },
  });
}

let focusWired = false;

/** Counts the desktop window regaining focus as a focus event, not only tab visibility. */
export function wireWindowFocus(): void {
  if (focusWired || typeof window === "undefined") return;
  focusWired = true;
  focusManager.setEventListener((handleFocus) => {
    const onVisibility = () => handleFocus();
    const onFocus = () => handleFocus(true);
    const onBlur = () => handleFocus(false);
    window.addEventListener("visibilitychange", onVisibility, false);
    window.addEventListener("focus", onFocus, false);
    window.addEventListener("blur", onBlur, false);
    return () => {
      window.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("blur", onBlur);
    };
  });
}
