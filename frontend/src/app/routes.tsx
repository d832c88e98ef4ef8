import { useEffect } from "react";
import { Navigate, Route, Routes } from "react-router";
import { preloadScreens, screens } from "./screens";

const CustomersScreen = screens.customers.Component;
const InvoicesScreen = screens.invoices.Component;
const InvoiceEditorScreen = screens.invoiceEditor.Component;
const CreditNotesScreen = screens.creditNotes.Component;
const CreditNoteEditorScreen = screens.creditNoteEditor.Component;
const RecurringScreen = screens.recurring.Component;
const RecurringEditorScreen = screens.recurringEditor.Component;
const StatementsScreen = screens.statements.Component;
const ActivityScreen = screens.activity.Component;
const SettingsScreen = screens.settings.Component;

export function AppRoutes() {
  useEffect(preloadScreens, []);
  // A screen still loading leaves the content area empty: no spinner flashes.
  return (
    <Routes>
      <Route path="/" element={<Navigate to="/customers" replace />} />
      <Route path="/customers" element={<CustomersScreen />} />
      <Route path="/invoices" element={<InvoicesScreen />} />
      <Route path="/invoices/:id" element={<InvoiceEditorScreen />} />
      <Route path="/credit-notes" element={<CreditNotesScreen />} />
      <Route path="/credit-notes/:id" element={<CreditNoteEditorScreen />} />
      <Route path="/recurring" element={<RecurringScreen />} />
      <Route path="/recurring/:id" element={<RecurringEditorScreen />} />
      <Route path="/statements" element={<StatementsScreen />} />
      <Route path="/activity" element={<ActivityScreen />} />
      <Route path="/settings" element={<SettingsScreen />} />
      <Route path="*" element={<Navigate to="/customers" replace />} />
    </Routes>
  );
}
