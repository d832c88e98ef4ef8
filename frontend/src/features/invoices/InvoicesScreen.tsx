import { Link } from "react-router";
import { Plus } from "lucide-react";
import { PageHeader } from "../../components/PageHeader";
import { ReadinessBanner } from "../../components/ReadinessBanner";
import { Unfinished } from "../../components/Unfinished";

export function InvoicesScreen() {
  return (
    <>
      <PageHeader
        title="Invoices"
        description="Create, send, and track payments."
        actions={
          <Link
            to="/invoices/new"
            className="inline-flex h-9 items-center gap-2 rounded-lg bg-accent px-3.5 text-sm font-medium text-white shadow-sm transition-colors hover:bg-accent-deep [&_svg]:size-4"
          >
            <Plus aria-hidden="true" />
            New invoice
          </Link>
        }
      />
      <ReadinessBanner />
      <Unfinished title="The invoice list is on its way">
        Listing, filtering and tracking invoices is not finished yet. It arrives in an upcoming version of Ledgora.
      </Unfinished>
    </>
  );
}
