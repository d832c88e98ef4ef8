import { useNavigate, useParams } from "react-router";
import { ArrowLeft } from "lucide-react";
import { routeId } from "../../lib/routing";
import { Button } from "../../components/Button";
import { PageHeader } from "../../components/PageHeader";
import { Unfinished } from "../../components/Unfinished";

export function RecurringEditorScreen() {
  const navigate = useNavigate();
  const id = routeId(useParams().id);
  return (
    <>
      <PageHeader
        title={id === undefined ? "New recurring template" : Number.isFinite(id) ? `Recurring template ${id}` : "Recurring template"}
        description="Generates invoices on a schedule."
        actions={
          <Button variant="ghost" onClick={() => navigate("/recurring")}>
            <ArrowLeft aria-hidden="true" />
            Back
          </Button>
        }
      />
      <Unfinished title="The template editor is on its way" />
    </>
  );
}
