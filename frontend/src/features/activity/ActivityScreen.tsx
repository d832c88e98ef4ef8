import { PageHeader } from "../../components/PageHeader";
import { Unfinished } from "../../components/Unfinished";

export function ActivityScreen() {
  return (
    <>
      <PageHeader
        title="Activity Log"
        description="Every change made in the app, with timestamps and before/after values."
      />
      <Unfinished title="The activity log is on its way">
        Every change is already being recorded; the screen that shows the history is not finished yet.
      </Unfinished>
    </>
  );
}
