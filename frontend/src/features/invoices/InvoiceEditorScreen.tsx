import { useNavigate, useParams } from "react-router";
import { ArrowLeft } from "lucide-react";
import { routeId } from "../../app/routes";
import { Button } from "../../components/Button";
import { PageHeader } from "../../components/PageHeader";
import { ReadinessBanner } from "../../components/ReadinessBanner";
import { Unfinished } from "../../components/Unfinished";

export function InvoiceEditorScreen() {
  const navigate = useNavigate();
  const id = routeId(useParams().id);
  return (
    <>
      <PageHeader
        title={id === undefined ? "New invoice" : Number.isFinite(id) ? `Invoice ${id}` : "Invoice"}
        description={id === undefined ? "Number is assigned on save." : undefined}
        actions={
          <Button variant="ghost" onClick={() => navigate("/invoices")}>
            <ArrowLeft aria-hidden="true" />
            Back
          </Button>
        }
      />
      <ReadinessBanner />
      <Unfinished title="The invoice editor is on its way">
        Writing invoices, recording payments and sending PDFs is not finished yet. It arrives in an upcoming
        version of Ledgora.
      </Unfinished>
    </>
  );
}
