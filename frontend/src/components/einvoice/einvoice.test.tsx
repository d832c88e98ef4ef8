// @vitest-environment happy-dom
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { categoriesNeedingReason, effectiveCategory, unitName, vatexChoices } from "../../lib/einvoiceCodes";
import { ReadinessList } from "./ReadinessList";
import { UnitPicker } from "./UnitPicker";
import { VatCategoryPicker } from "./VatCategoryPicker";

function Units({ start }: { start: string }) {
  const [code, setCode] = useState(start);
  return (
    <>
      <UnitPicker aria-label="Unit" value={code} onChange={setCode} />
      <output data-testid="code">{code}</output>
    </>
  );
}

const code = () => screen.getByTestId("code").textContent;
const unit = () => screen.getByLabelText("Unit") as HTMLSelectElement;
const selected = (select: HTMLSelectElement) => select.selectedOptions[0]?.textContent;

describe("unit picker", () => {
  it("names the default unit a piece, and an empty code counts as it", () => {
    render(<Units start="" />);
    expect(selected(unit())).toBe("piece");
    expect(screen.queryByLabelText("Unit code")).toBeNull();
  });

  it("gives the code of a unit chosen by name, and takes any other code typed in capitals", async () => {
    const user = userEvent.setup();
    render(<Units start="C62" />);
    await user.selectOptions(unit(), "hour");
    expect(code()).toBe("HUR");
    await user.selectOptions(unit(), "Other code…");
    await user.type(screen.getByLabelText("Unit code"), "min");
    expect(code()).toBe("MIN");
    await user.selectOptions(unit(), "lump sum");
    expect(code()).toBe("LS");
    expect(screen.queryByLabelText("Unit code")).toBeNull();
  });

  it("shows a stored code it does not offer as typed, not as a piece", () => {
    render(<Units start="KWH" />);
    expect(selected(unit())).toBe("Other code…");
    expect((screen.getByLabelText("Unit code") as HTMLInputElement).value).toBe("KWH");
    expect(unitName("kwh")).toBe("KWH");
    expect(unitName("")).toBe("piece");
  });
});

describe("VAT category", () => {
  it.each([
    ["", "19", "S", "Standard rate (from the tax %)"],
    ["", "0", "", "Not chosen"],
    ["", "", "", "Not chosen"],
    ["AE", "0", "AE", "Not chosen"],
    ["Z", "19", "Z", "Standard rate (from the tax %)"],
  ])("chosen %j at rate %j is written as %j; the picker's first choice reads %j", (chosen, rate, written, first) => {
    expect(effectiveCategory(chosen, rate)).toBe(written);
    render(<VatCategoryPicker aria-label="VAT category" value={chosen} ratePercent={rate} onChange={() => {}} />);
    const select = screen.getByLabelText("VAT category") as HTMLSelectElement;
    expect(select.options[0].textContent).toBe(first);
    expect(select.value).toBe(chosen);
  });

  it("asks for a reason once per untaxed category that needs one, never for standard or zero-rated lines", () => {
    const lines = [
      { vatCategory: "AE", taxRatePercent: "0" },
      { vatCategory: "", taxRatePercent: "19" },
      { vatCategory: "Z", taxRatePercent: "0" },
      { vatCategory: "E", taxRatePercent: "0" },
      { vatCategory: "AE", taxRatePercent: "0" },
    ];
    expect(categoriesNeedingReason(lines)).toEqual(["E", "AE"]);
    expect(vatexChoices("K")[0].code).toBe("VATEX-EU-IC");
    expect(vatexChoices("AE")[0].code).toBe("VATEX-EU-AE");
  });
});

describe("readiness list", () => {
  it("groups the problems by where to fix them, in a fixed order, keeping each group's order", () => {
    render(
      <ReadinessList
        problems={[
          { where: "line", message: "Line 2 needs a VAT category." },
          { where: "business", message: "Add your VAT ID." },
          { where: "customer", message: "Add the customer's country." },
          { where: "business", message: "Add your street." },
        ]}
      />,
    );
    const groups = screen.getAllByRole("region");
    expect(groups.map((g) => g.getAttribute("aria-label"))).toEqual(["Your business", "Customer", "Line items"]);
    expect(
      within(groups[0])
        .getAllByRole("listitem")
        .map((li) => li.textContent),
    ).toEqual(["Add your VAT ID.", "Add your street."]);
  });

  it("says so when nothing is missing", () => {
    render(<ReadinessList problems={[]} />);
    expect(screen.getByRole("status").textContent).toMatch(/nothing is missing/);
  });
});
