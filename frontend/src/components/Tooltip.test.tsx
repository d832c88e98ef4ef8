// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Button } from "./Button";
import { Tooltip } from "./Tooltip";

describe("tooltip", () => {
  it.each([
    ["an enabled button", false],
    ["a disabled button", true],
  ])("shows its tip on hover and on keyboard focus for %s", async (_, disabled) => {
    const user = userEvent.setup();
    render(
      <Tooltip content="Unvoid this invoice before emailing it">
        <Button disabled={disabled}>Email</Button>
      </Tooltip>,
    );
    expect(screen.queryByRole("tooltip")).toBeNull();
    await user.tab();
    expect((await screen.findByRole("tooltip")).textContent).toBe("Unvoid this invoice before emailing it");
    await user.tab();
    await user.hover(screen.getByText("Email"));
    expect((await screen.findByRole("tooltip")).textContent).toBe("Unvoid this invoice before emailing it");
  });

  it("leaves the control alone when there is no tip", () => {
    const { container } = render(
      <Tooltip content="">
        <Button disabled>Email</Button>
      </Tooltip>,
    );
    expect(container.innerHTML).toBe(render(<Button disabled>Email</Button>).container.innerHTML);
  });
});
