// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { ConfirmProvider, useConfirm, type ConfirmOptions } from "./Confirm";

function Asker({ options }: { options: ConfirmOptions[] }) {
  const confirm = useConfirm();
  const [answers, setAnswers] = useState<string[]>([]);
  return (
    <>
      {options.map((o, i) => (
        <button key={i} onClick={() => confirm(o).then((yes) => setAnswers((a) => [...a, `${o.title}: ${yes}`]))}>
          ask {i}
        </button>
      ))}
      <output>{answers.join(" | ")}</output>
    </>
  );
}

function renderAsker(options: ConfirmOptions[]) {
  render(
    <ConfirmProvider>
      <Asker options={options} />
    </ConfirmProvider>,
  );
  return userEvent.setup();
}

// Read straight from the DOM: an open dialog hides the page from the accessibility tree.
const answers = () => document.querySelector("output")!.textContent;

describe("confirmation dialog", () => {
  it("answers true on confirm and false on cancel or Escape", async () => {
    const user = renderAsker([{ title: "Delete invoice?", confirmLabel: "Delete invoice", tone: "danger" }]);
    await user.click(screen.getByText("ask 0"));
    const confirmButton = await screen.findByRole("button", { name: "Delete invoice" });
    // The confirm button has focus when the dialog opens, so Enter confirms.
    await waitFor(() => expect(document.activeElement).toBe(confirmButton));
    expect(confirmButton.className).toContain("bg-danger");
    await user.keyboard("{Enter}");
    await waitFor(() => expect(answers()).toBe("Delete invoice?: true"));

    await user.click(screen.getByText("ask 0"));
    await user.click(await screen.findByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(answers()).toBe("Delete invoice?: true | Delete invoice?: false"));

    await user.click(screen.getByText("ask 0"));
    await screen.findByRole("alertdialog");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(answers()).toContain("Delete invoice?: false | Delete invoice?: false"));
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("keeps one dialog open: a second request cancels the first", async () => {
    const user = renderAsker([{ title: "First" }, { title: "Second" }]);
    await user.click(screen.getByText("ask 0"));
    await screen.findByRole("alertdialog");
    // The dialog makes the page behind it inert, so the second request comes from code.
    screen.getByText("ask 1").click();
    await waitFor(() => expect(answers()).toBe("First: false"));
    expect(screen.getAllByRole("alertdialog")).toHaveLength(1);
    expect(screen.getByRole("heading", { name: "Second" })).toBeTruthy();
    const confirmButton = screen.getByRole("button", { name: "Confirm" });
    expect(confirmButton.className).toContain("bg-accent");
    await user.click(confirmButton);
    await waitFor(() => expect(answers()).toBe("First: false | Second: true"));
  });

  it("is described by its description, and without one by nothing rather than by its title again", async () => {
    const user = renderAsker([{ title: "Void invoice?", description: "You can undo this." }, { title: "Discard?" }]);
    await user.click(screen.getByText("ask 0"));
    let ask = await screen.findByRole("alertdialog", { name: "Void invoice?" });
    expect(document.getElementById(ask.getAttribute("aria-describedby")!)?.textContent).toBe("You can undo this.");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());

    await user.click(screen.getByText("ask 1"));
    ask = await screen.findByRole("alertdialog", { name: "Discard?" });
    expect(ask.hasAttribute("aria-describedby")).toBe(false);
    expect(screen.getAllByText("Discard?")).toHaveLength(1);
  });

  it("is a programming error outside the provider", () => {
    function Lost() {
      useConfirm();
      return null;
    }
    expect(() => render(<Lost />)).toThrow("useConfirm must be used inside <ConfirmProvider>");
  });
});
