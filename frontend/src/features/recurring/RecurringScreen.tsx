import { Link } from "react-router";
import { Plus } from "lucide-react";
import { PageHeader } from "../../components/PageHeader";
import { Unfinished } from "../../components/Unfinished";

export function RecurringScreen() {
  return (
    <>
      <PageHeader
        title="Recurring"
        description="Templates that generate invoices on a schedule."
        actions={
          <Link
            to="/recurring/new"
            className="inline-flex h-9 items-center gap-2 rounded-lg bg-accent px-3.5 text-sm font-medium text-white shadow-sm transition-colors hover:bg-accent-deep [&_svg]:size-4"
          >
            <Plus aria-hidden="true" />
            New template
          </Link>
        }
      />
      <Unfinished title="Recurring billing is on its way">
        Templates that bill your customers on a schedule are not finished yet. They arrive in an upcoming version
        of Ledgora.
      </Unfinished>
    </>
  );
}
