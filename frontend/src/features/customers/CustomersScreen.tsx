import { PageHeader } from "../../components/PageHeader";
import { Unfinished } from "../../components/Unfinished";

export function CustomersScreen() {
  return (
    <>
      <PageHeader title="Customers" description="The people you invoice." />
      <Unfinished title="The customer list is on its way">
        Adding, editing and archiving customers is not finished yet. It arrives in an upcoming version of
        Ledgora.
      </Unfinished>
    </>
  );
}
