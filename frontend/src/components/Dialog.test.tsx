// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useRef, useState } from "react";
import { Dialog } from "./Dialog";
import { Button } from "./Button";

function Host({
  busy = false,
  withForm = false,
  description = "Against invoice INV-0001.",
}: {
  busy?: boolean;
  withForm?: boolean;
  description?: string;
}) {
  const [open, setOpen] = useState(false);
  const [submitted, setSubmitted] = useState(0);
  const amount = useRef<HTMLInputElement>(null);
  return (
    <>
      <button onClick={() => setOpen(true)}>open</button>
      <output>{`open=${open} submitted=${submitted}`}</output>
      <Dialog
        open={open}
        onOpenChange={setOpen}
        title="Record payment"
        description={description}
        busy={busy}
        initialFocus={amount}
        onSubmit={
          withForm
            ? (e) => {
                e.preventDefault();
                setSubmitted((n) => n + 1);
              }
            : undefined
        }
        footer={
          <>
            <Button variant="ghost" disabled={busy} onClick={() => setOpen(false)}>
              Cancel
            </Button>
            <Button type="submit">Record payment</Button>
          </>
        }
      >
        <input aria-label="Other" />
        <input aria-label="Amount" ref={amount} />
      </Dialog>
    </>
  );
}

const state = () => document.querySelector("output")!.textContent;

describe("dialog", () => {
  it("shows title and description, focuses the chosen field and closes with Escape", async () => {
    const user = userEvent.setup();
    render(<Host />);
    await user.click(screen.getByText("open"));
    const dialog = await screen.findByRole("dialog", { name: "Record payment" });
    expect(dialog).toHaveProperty("textContent", expect.stringContaining("Against invoice INV-0001."));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Amount")));
    await user.keyboard("{Escape}");
    await waitFor(() => expect(state()).toBe("open=false submitted=0"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("is described by its description, and without one by nothing rather than by its title again", async () => {
    const user = userEvent.setup();
    const { unmount } = render(<Host />);
    await user.click(screen.getByText("open"));
    let dialog = await screen.findByRole("dialog", { name: "Record payment" });
    const describedBy = dialog.getAttribute("aria-describedby");
    expect(describedBy && document.getElementById(describedBy)?.textContent).toBe("Against invoice INV-0001.");
    unmount();

    render(<Host description="" />);
    await user.click(screen.getByText("open"));
    dialog = await screen.findByRole("dialog", { name: "Record payment" });
    expect(dialog.hasAttribute("aria-describedby")).toBe(false);
    expect(
      within(dialog)
        .getAllByText("Record payment", { exact: true })
        .filter((e) => e.tagName !== "BUTTON"),
    ).toHaveLength(1);
  });

  it("stays open while busy: Escape and the close button do nothing", async () => {
    const user = userEvent.setup();
    render(<Host busy />);
    await user.click(screen.getByText("open"));
    await screen.findByRole("dialog");
    await user.keyboard("{Escape}");
    expect(screen.getByRole("button", { name: "Close" })).toHaveProperty("disabled", true);
    expect(state()).toBe("open=true submitted=0");
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it("submits its form with Enter in a field", async () => {
    const user = userEvent.setup();
    render(<Host withForm />);
    await user.click(screen.getByText("open"));
    await screen.findByRole("dialog");
    await user.type(screen.getByLabelText("Amount"), "12{Enter}");
    await waitFor(() => expect(state()).toBe("open=true submitted=1"));
  });
});
