// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import { Menu, MenuItem } from "./Menu";

function rowMenus(onSelect: (what: string) => void) {
  return render(
    <>
      <button type="button">Before</button>
      {["Acme", "Globex"].map((name) => (
        <Menu key={name} label={`Actions for ${name}`}>
          <MenuItem onSelect={() => onSelect(`edit ${name}`)}>Edit</MenuItem>
          <MenuItem onSelect={() => onSelect(`delete ${name}`)}>Delete</MenuItem>
        </Menu>
      ))}
    </>,
  );
}

const trigger = (name: string) => screen.getByRole("button", { name: `Actions for ${name}` });

describe("action menu", () => {
  it("opens at the first click and runs the chosen action", async () => {
    const onSelect = vi.fn();
    const user = userEvent.setup();
    rowMenus(onSelect);
    expect(screen.queryByRole("menu")).toBeNull();

    await user.click(trigger("Globex"));
    const menu = await screen.findByRole("menu");
    await user.click(screen.getByRole("menuitem", { name: "Delete" }));

    expect(onSelect).toHaveBeenCalledExactlyOnceWith("delete Globex");
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    expect(menu.isConnected).toBe(false);
  });

  it("keeps the focus when reached by keyboard, opens on Enter and gives the focus back on Escape", async () => {
    const onSelect = vi.fn();
    const user = userEvent.setup();
    rowMenus(onSelect);

    await user.click(screen.getByRole("button", { name: "Before" }));
    await user.tab();
    await waitFor(() => expect(document.activeElement).toBe(trigger("Acme")));

    await user.keyboard("{Enter}");
    await screen.findByRole("menu");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("menuitem", { name: "Edit" })));
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    expect(document.activeElement).toBe(trigger("Acme"));

    // Tabbing on past a menu never opened leaves it closed.
    await user.tab();
    await waitFor(() => expect(document.activeElement).toBe(trigger("Globex")));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(onSelect).not.toHaveBeenCalled();
  });

  it.each([
    [
      "clicked",
      async (user: UserEvent) => {
        await user.click(trigger("Acme"));
        await user.click(await screen.findByRole("menuitem", { name: "Delete" }));
      },
    ],
    [
      "chosen by keyboard",
      async (user: UserEvent) => {
        trigger("Acme").focus();
        // The menu's own button, which takes over the focus, has an id.
        await waitFor(() => expect(document.activeElement?.id).toBeTruthy());
        await user.keyboard("{Enter}");
        await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("menuitem", { name: "Edit" })));
        await user.keyboard("{ArrowDown}{Enter}");
      },
    ],
  ])("runs an action %s without the row holding the menu seeing it", async (_how, choose) => {
    const onSelect = vi.fn();
    const fromMenu: string[] = [];
    const seen = (e: { type: string; target: EventTarget }) => {
      if ((e.target as Element).closest('[role="menu"]')) fromMenu.push(e.type);
    };
    const user = userEvent.setup();
    render(
      <div role="row" tabIndex={0} onClick={seen} onKeyDown={seen}>
        <Menu label="Actions for Acme">
          <MenuItem onSelect={() => onSelect("edit")}>Edit</MenuItem>
          <MenuItem onSelect={() => onSelect("delete")}>Delete</MenuItem>
        </Menu>
      </div>,
    );

    await choose(user);

    expect(onSelect).toHaveBeenCalledExactlyOnceWith("delete");
    expect(fromMenu).toEqual([]);
  });
});
