// @vitest-environment happy-dom
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { EmailDialog, recipientError, type EInvoiceOffer, type EmailValues } from "./EmailDialog";

const DEFAULTS = { to: "billing@acme.test", subject: "Invoice INV-0007", message: "Hi,\n\nSee attached.\n" };

/** The dialog as a screen uses it: opened from inside a form of the screen's own. */
function Harness({
  onSend,
  onOuterSubmit,
  einvoice,
}: {
  onSend: (v: EmailValues) => Promise<unknown>;
  onOuterSubmit: () => void;
  einvoice?: EInvoiceOffer;
}) {
  const [open, setOpen] = useState(false);
  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        onOuterSubmit();
      }}
    >
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <EmailDialog
        open={open}
        onOpenChange={setOpen}
        title="Email invoice INV-0007"
        description="Sends via your configured SMTP."
        defaults={DEFAULTS}
        onSend={onSend}
        einvoice={einvoice}
      />
    </form>
  );
}

function setup(onSend: (v: EmailValues) => Promise<unknown> = () => Promise.resolve(), einvoice?: EInvoiceOffer) {
  const user = userEvent.setup();
  const send = vi.fn(onSend);
  const outerSubmit = vi.fn();
  render(<Harness onSend={send} onOuterSubmit={outerSubmit} einvoice={einvoice} />);
  const openDialog = async () => {
    await user.click(screen.getByRole("button", { name: "Open" }));
    return screen.findByRole("dialog");
  };
  return { user, send, outerSubmit, openDialog };
}

const field = (dialog: HTMLElement, label: string) => within(dialog).getByLabelText(label) as HTMLInputElement;

describe("recipient check", () => {
  it.each([
    ["", "A recipient email address is required"],
    ["   ", "A recipient email address is required"],
    ["billing", "Enter a valid email address"],
    ["billing@acme", "Enter a valid email address"],
    ["@acme.test", "Enter a valid email address"],
    ["bill ing@acme.test", "Enter a valid email address"],
    ["a@b@acme.test", "Enter a valid email address"],
    ["billing@acme.", "Enter a valid email address"],
    [" billing@acme.test ", undefined],
    ["first.last@mail.acme.co.uk", undefined],
  ])("%j → %s", (to, message) => {
    expect(recipientError(to)).toBe(message);
  });
});

describe("e-mail dialog", () => {
  it("starts from the defaults, sends the trimmed recipient and the rest as typed, then closes", async () => {
    const { user, send, outerSubmit, openDialog } = setup();
    const dialog = await openDialog();
    expect(field(dialog, "To *").value).toBe("billing@acme.test");
    expect(field(dialog, "Cc").value).toBe("");
    expect(field(dialog, "Subject").value).toBe("Invoice INV-0007");
    expect(field(dialog, "Message").value).toBe("Hi,\n\nSee attached.\n");
    expect(within(dialog).getByText("The PDF will be attached automatically.")).toBeTruthy();

    await user.clear(field(dialog, "To *"));
    await user.type(field(dialog, "To *"), "  ap@acme.test ");
    await user.type(field(dialog, "Cc"), " me@studio.test ");
    await user.type(field(dialog, "Subject"), " (resent)");
    await user.click(within(dialog).getByRole("button", { name: "Send" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(send.mock.calls).toEqual([
      [
        {
          to: "ap@acme.test",
          cc: " me@studio.test ",
          subject: "Invoice INV-0007 (resent)",
          message: "Hi,\n\nSee attached.\n",
          einvoiceFormat: "",
        },
      ],
    ]);
    expect(outerSubmit).not.toHaveBeenCalled();
    expect(within(dialog).queryByLabelText("Attach e-invoice")).toBeNull();
  });

  it.each<[string, EInvoiceOffer, (dialog: HTMLElement) => Promise<void>, string]>([
    [
      "the customer's format, attached from the start",
      { format: "xrechnung-cii", attach: true },
      async () => {},
      "xrechnung-cii",
    ],
    [
      "nothing once unticked",
      { format: "xrechnung-cii", attach: true },
      (dialog) => userEvent.click(within(dialog).getByLabelText("Attach e-invoice")),
      "",
    ],
    ["nothing when the customer asks for none", { format: "", attach: false }, async () => {}, ""],
    [
      "the format chosen once ticked",
      { format: "", attach: false },
      async (dialog) => {
        await userEvent.click(within(dialog).getByLabelText("Attach e-invoice"));
        await userEvent.selectOptions(within(dialog).getByLabelText("E-invoice format"), "Peppol BIS (UBL)");
      },
      "peppol",
    ],
  ])("attaches %s", async (_, offer, edit, sent) => {
    const { user, send, openDialog } = setup(undefined, offer);
    const dialog = await openDialog();
    expect((within(dialog).getByLabelText("Attach e-invoice") as HTMLInputElement).checked).toBe(offer.attach);
    await edit(dialog);
    await user.click(within(dialog).getByRole("button", { name: "Send" }));
    await waitFor(() => expect(send).toHaveBeenCalledTimes(1));
    expect(send.mock.calls[0][0].einvoiceFormat).toBe(sent);
  });

  it("refuses a bad recipient, clears the message on the next edit and disables Send while blank", async () => {
    const { user, send, openDialog } = setup();
    const dialog = await openDialog();
    const sendButton = within(dialog).getByRole("button", { name: "Send" }) as HTMLButtonElement;
    await user.clear(field(dialog, "To *"));
    expect(sendButton.disabled).toBe(true);
    await user.type(field(dialog, "To *"), "ap@acme");
    await user.click(sendButton);
    expect(within(dialog).getByRole("alert").textContent).toBe("Enter a valid email address");
    await user.type(field(dialog, "To *"), ".");
    expect(within(dialog).queryByRole("alert")).toBeNull();
    expect(send).not.toHaveBeenCalled();
  });

  it("names every field longer than the backend keeps, and sends nothing", async () => {
    const { user, send, openDialog } = setup();
    const dialog = await openDialog();
    await user.click(field(dialog, "Subject"));
    await user.paste("s".repeat(200));
    await user.click(field(dialog, "Message"));
    await user.paste("m".repeat(10001));
    await user.click(within(dialog).getByRole("button", { name: "Send" }));
    expect(
      within(dialog)
        .getAllByRole("alert")
        .map((a) => a.textContent),
    ).toEqual(["Subject is longer than 200 characters", "Message is longer than 10000 characters"]);
    expect(send).not.toHaveBeenCalled();
  });

  it("stays open with what was typed when sending fails, and starts afresh when opened again", async () => {
    let finish: (ok: boolean) => void = () => undefined;
    const { user, openDialog } = setup(
      () => new Promise((resolve, reject) => (finish = (ok) => (ok ? resolve(undefined) : reject(new Error("x"))))),
    );
    let dialog = await openDialog();
    await user.type(field(dialog, "Cc"), "me@studio.test");
    await user.click(within(dialog).getByRole("button", { name: "Send" }));
    const sending = within(dialog).getByRole("button", { name: "Sending…" }) as HTMLButtonElement;
    expect(sending.disabled).toBe(true);
    // A running send is not abandoned by Escape.
    await user.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeTruthy();
    finish(false);
    expect(await within(dialog).findByRole("button", { name: "Send" })).toBeTruthy();
    expect(field(dialog, "Cc").value).toBe("me@studio.test");

    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    dialog = await openDialog();
    expect(field(dialog, "Cc").value).toBe("");
    expect(field(dialog, "To *").value).toBe("billing@acme.test");
  });
});
