export const tabs = [
  { id: "company", label: "Business" },
  { id: "regional", label: "Regional" },
  { id: "invoices", label: "Invoices" },
  { id: "einvoicing", label: "E-invoicing" },
  { id: "email", label: "Email" },
  { id: "backup", label: "Backup" },
  { id: "app", label: "App" },
] as const;

export type TabId = (typeof tabs)[number]["id"];
