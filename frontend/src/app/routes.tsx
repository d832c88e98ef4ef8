import { Navigate, Route, Routes } from "react-router";
import { ActivityScreen } from "../features/activity/ActivityScreen";
import { CustomersScreen } from "../features/customers/CustomersScreen";
import { InvoiceEditorScreen } from "../features/invoices/InvoiceEditorScreen";
import { InvoicesScreen } from "../features/invoices/InvoicesScreen";
import { RecurringEditorScreen } from "../features/recurring/RecurringEditorScreen";
import { RecurringScreen } from "../features/recurring/RecurringScreen";
import { SettingsScreen } from "../features/settings/SettingsScreen";
import { StatementsScreen } from "../features/statements/StatementsScreen";

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<Navigate to="/customers" replace />} />
      <Route path="/customers" element={<CustomersScreen />} />
      <Route path="/invoices" element={<InvoicesScreen />} />
      <Route path="/invoices/:id" element={<InvoiceEditorScreen />} />
      <Route path="/recurring" element={<RecurringScreen />} />
      <Route path="/recurring/:id" element={<RecurringEditorScreen />} />
      <Route path="/statements" element={<StatementsScreen />} />
      <Route path="/activity" element={<ActivityScreen />} />
      <Route path="/settings" element={<SettingsScreen />} />
      <Route path="*" element={<Navigate to="/customers" replace />} />
    </Routes>
  );
}

/** The id of an editor route: undefined for "new", else the base-10 number. */
export function routeId(param: string | undefined): number | undefined {
  if (param === undefined || param === "new") return undefined;
  return Number.parseInt(param, 10);
}
