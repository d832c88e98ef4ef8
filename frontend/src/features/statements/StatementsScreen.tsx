import { PageHeader } from "../../components/PageHeader";
import { ReadinessBanner } from "../../components/ReadinessBanner";
import { Unfinished } from "../../components/Unfinished";

export function StatementsScreen() {
  return (
    <>
      <PageHeader
        title="Statements"
        description="Per-customer statement of invoices and payments over a date range."
      />
      <ReadinessBanner />
      <Unfinished title="Statements are on their way">
        Drawing up, saving and e-mailing customer statements is not finished yet. It arrives in an upcoming version
        of Ledgora.
      </Unfinished>
    </>
  );
}
