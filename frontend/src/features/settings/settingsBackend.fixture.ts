// An in-memory settings backend for the settings screens' tests: reads
// answer what the saves stored, like the real services.
import type {
  BackupConfig,
  BrandSettings,
  CompanySettings,
  EinvoiceSettings,
  EmailConfig,
  InvoiceNumberConfig,
  RegionalSettings,
  UpdateSettings,
} from "../../lib/bridge";
import { NO_COMPANY_EINVOICE_FIELDS } from "../../lib/company";
import { freshBackend, installBridge, type Answers } from "../../test/fakeBridge";

export interface Stored {
  company: CompanySettings;
  brand: BrandSettings;
  einvoice: EinvoiceSettings;
  regional: RegionalSettings;
  invoiceNumber: InvoiceNumberConfig;
  email: EmailConfig;
  backup: BackupConfig;
  updates: UpdateSettings;
  backups: string[];
  pendingRestore: boolean;
}

export function storedSettings(patch: Partial<Stored> = {}): Stored {
  return {
    company: {
      name: "",
      email: "",
      phone: "",
      address: "",
      website: "",
      taxId: "",
      logoPath: "",
      paymentDetails: "",
      paymentLinkUrl: "",
      ...NO_COMPANY_EINVOICE_FIELDS,
    },
    brand: { accentColor: "#5b48cc", logoSize: "small" },
    einvoice: {
      defaultFormat: "",
      contactName: "",
      contactPhone: "",
      contactEmail: "",
      endpointScheme: "",
      endpointId: "",
    },
    regional: { dateFormat: "YYYY-MM-DD", defaultCurrency: "USD", numberFormat: "1,234.56" },
    invoiceNumber: {
      prefix: "INV-",
      next: 1,
      padding: 4,
      footerText: "",
      defaultPaymentDays: 14,
      paymentCode: true,
      lockOnceSent: false,
      creditNotePrefix: "CN-",
      creditNoteNext: 1,
      creditNotePadding: 4,
    },
    email: {
      host: "",
      port: 587,
      username: "",
      encryption: "starttls",
      fromName: "",
      fromEmail: "",
      hasPassword: false,
    },
    backup: { folder: "", schedule: "off", retainCount: 30, lastRunAt: "", lastVerifiedAt: "" },
    updates: { checkEnabled: true },
    backups: [],
    pendingRestore: false,
    ...patch,
  };
}

function readiness(company: CompanySettings) {
  const blank = (t: string) => t.trim() === "";
  const gap = (field: string, label: string) => ({ field, label, detail: `${label} detail`, tab: "company" });
  const blocking = blank(company.name) ? [gap("companyName", "your business name")] : [];
  const advisory = [
    ...(blank(company.paymentDetails) && blank(company.paymentLinkUrl)
      ? [gap("paymentDetails", "how customers pay you")]
      : []),
    ...(blank(company.address) ? [gap("companyAddress", "your business address")] : []),
  ];
  return {
    canSend: blocking.length === 0,
    blocking: blocking.length ? blocking : null,
    advisory: advisory.length ? advisory : null,
  };
}

export function installSettingsBackend(patch: Partial<Stored> = {}, overrides: Answers = {}) {
  const stored = storedSettings(patch);
  const bridge = installBridge(
    freshBackend({
      "settings.Service.OnboardingRequired": () => false,
      "settings.Service.GetCompany": () => stored.company,
      "settings.Service.SaveCompany": (c) => void (stored.company = c),
      "settings.Service.GetBrand": () => stored.brand,
      "settings.Service.SaveBrand": (b) => void (stored.brand = b),
      "settings.Service.GetEinvoice": () => stored.einvoice,
      "settings.Service.SaveEinvoice": (e) => void (stored.einvoice = e),
      "settings.Service.GetRegional": () => stored.regional,
      "settings.Service.SaveRegional": (r) => void (stored.regional = r),
      "settings.Service.GetInvoiceNumberConfig": () => stored.invoiceNumber,
      "settings.Service.SaveInvoiceNumberConfig": (c) => void (stored.invoiceNumber = c),
      "settings.Service.GetUpdateSettings": () => stored.updates,
      "settings.Service.SaveUpdateSettings": (u) => void (stored.updates = u),
      "settings.Service.InvoiceReadiness": () => readiness(stored.company),
      "email.Service.GetConfig": () => stored.email,
      "email.Service.SaveConfig": (input) => {
        const { password, clearPassword, ...rest } = input;
        const hasPassword = clearPassword ? false : password !== "" || stored.email.hasPassword;
        stored.email = { ...rest, hasPassword };
      },
      "email.Service.TestSend": () => undefined,
      "backup.Service.GetConfig": () => stored.backup,
      "backup.Service.SaveConfig": (c) => void (stored.backup = { ...c, lastRunAt: stored.backup.lastRunAt }),
      "backup.Service.ListBackups": () => (stored.backups.length ? stored.backups : null),
      "main.App.HasPendingRestore": () => stored.pendingRestore,
      "main.App.CancelPendingRestore": () => void (stored.pendingRestore = false),
      "main.App.RestoreFromBackup": () => void (stored.pendingRestore = true),
      "main.App.Quit": () => undefined,
      ...overrides,
    }),
  );
  const argsOf = (path: string) => bridge.calls.filter((c) => c.path === path).map((c) => c.args);
  const count = (path: string) => argsOf(path).length;
  return { bridge, stored, argsOf, count };
}

/** A page drawer that records what it was asked to draw and finishes when told. */
export function recordingDrawer() {
  const draws: { pdf: string; finish: () => void; fail: (err: Error) => void; signal: AbortSignal }[] = [];
  const drawer = {
    draw(pdf: Uint8Array, canvas: HTMLCanvasElement, cssWidth: number, signal: AbortSignal) {
      return new Promise<void>((resolve, reject) => {
        const text = new TextDecoder().decode(pdf);
        // The picture's height tells which input it was drawn from.
        canvas.width = cssWidth;
        canvas.height = 100 * text.length;
        draws.push({ pdf: text, finish: resolve, fail: reject, signal });
      });
    },
  };
  return { drawer, draws };
}
