/// <reference types="node" />
// The preview must show what the backend stores. This runs the real program
// on a throwaway data directory and compares every line and invoice figure.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import Decimal from "decimal.js";
import { describe, expect, it } from "vitest";
import type { Customer, InvoiceDetail, InvoiceInput } from "./bridge";
import { checkLine, lineInputs, type LineValues } from "../components/lines/lineChecks";
import { invoiceTotals, readDecimal } from "./totals";
import { noEInvoiceData } from "../features/invoices/invoiceForm";

const PROGRAM = process.env.LEDGORA_PROGRAM;
const SEED = Number(process.env.LEDGORA_TOTALS_SEED ?? Date.now() % 2 ** 31);
const MONEY_LIMIT = new Decimal("999999999999.99");

/** A small seeded generator, so a failure can be replayed with LEDGORA_TOTALS_SEED. */
function generator(seed: number) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (lo: number, hi: number) => lo + Math.floor(next() * (hi - lo + 1));
  const pick = <T>(items: readonly T[]): T => items[int(0, items.length - 1)];
  const chance = (p: number) => next() < p;
  /** A decimal text with up to `whole` digits before the point and exactly `places` after it. */
  const decimal = (whole: number, places: number) => {
    const head = String(int(0, 10 ** whole - 1));
    if (places === 0) return head;
    const tail = Array.from({ length: places }, () => String(int(0, 9))).join("");
    return `${head}.${tail}`;
  };
  return { int, pick, chance, decimal };
}

type Gen = ReturnType<typeof generator>;

function quantity(g: Gen, big: boolean): string {
  if (big) return g.decimal(11, g.int(0, 2));
  const q = g.pick([
    () => String(g.int(1, 20)),
    () => g.decimal(3, g.int(1, 6)),
    () => g.pick(["0.5", "1.5", "2.5", "0.25", "1.125", "0.125"]),
    () => "",
  ])();
  return q !== "" && g.chance(0.15) ? `-${q}` : q;
}

function unitPrice(g: Gen, big: boolean): string {
  if (big) return `0.${g.decimal(0, 6).slice(2) || "5"}`;
  const p = g.pick([
    () => g.decimal(4, 2),
    // Half a cent: exactly on the rounding boundary when nothing else scales it.
    () => `${g.int(0, 999)}.${String(g.int(0, 99)).padStart(2, "0")}5`,
    () => g.decimal(5, g.int(0, 6)),
    () => `0.0${g.int(0, 9)}5`,
  ])();
  return g.chance(0.1) ? `-${p}` : p;
}

function percent(g: Gen, common: readonly string[]): string {
  return g.pick([
    () => "0",
    () => "",
    () => g.pick(common),
    () => String(g.int(0, 100)),
    () => `${g.int(0, 99)}.${String(g.int(0, 9999)).padStart(g.int(1, 4), "0").slice(0, 4)}`,
  ])();
}

/** A line built to land on a half cent, in its subtotal or in its tax. */
function tieLine(g: Gen, n: number): LineValues {
  const cents = `${g.int(0, 9999)}.${String(g.int(0, 99)).padStart(2, "0")}`;
  const line = { description: `Line ${n}`, discountPercent: "0", taxLabel: "", unitCode: "C62", vatCategory: "" };
  if (g.chance(0.5)) {
    // An odd quantity times a price ending in a half cent.
    const quantity = String(g.pick([1, 3, 5, 7]) * (g.chance(0.3) ? -1 : 1));
    return { ...line, quantity, unitPrice: `${cents}5`, taxRatePercent: g.pick(["0", "10", "15"]) };
  }
  // Half of an odd number of cents, or a tenth of one ending in 5.
  const oddCents = `${g.int(0, 9999)}.${g.int(0, 9)}${g.pick([1, 3, 5, 7, 9])}`;
  const fiveCents = `${g.int(0, 9999)}.${g.int(0, 9)}5`;
  return g.chance(0.5)
    ? { ...line, quantity: g.pick(["1", "-1"]), unitPrice: oddCents, taxRatePercent: "50" }
    : { ...line, quantity: g.pick(["1", "-1"]), unitPrice: fiveCents, taxRatePercent: g.pick(["10", "30", "70"]) };
}

function randomLine(g: Gen, n: number, big = false): LineValues {
  if (!big && g.chance(0.3)) return tieLine(g, n);
  return {
    description: `Line ${n}`,
    quantity: quantity(g, big),
    unitPrice: unitPrice(g, big),
    // 50 % and 10 % halve or tenth odd cents: more ties at the half.
    discountPercent: g.chance(0.5) ? "0" : percent(g, ["50", "10", "12.5", "33.3333", "100"]),
    taxLabel: g.chance(0.3) ? "VAT" : "",
    taxRatePercent: percent(g, ["50", "10", "15", "7.5", "12.5", "2.5", "20", "100"]),
    unitCode: "C62",
    vatCategory: "",
  };
}

function randomInvoiceLines(g: Gen, bigLines: number): LineValues[] {
  for (;;) {
    const lines = Array.from({ length: 60 }, (_, i) => randomLine(g, i + 1, i < bigLines));
    // Stay inside the backend's limits; their refusal is not what this compares.
    const totals = invoiceTotals(lines);
    const withinLimit = (d: Decimal) => d.abs().lte(MONEY_LIMIT);
    if (withinLimit(totals.total) && totals.lines.every((l) => withinLimit(l.total))) return lines;
  }
}

/** True when the exact figure lies on a half cent, where the rounding direction matters. */
function onHalfCent(value: Decimal): boolean {
  return value.times(100).mod(1).abs().eq(0.5);
}

function run<T>(dataDir: string, path: string, arg: unknown): T {
  try {
    const out = execFileSync(PROGRAM!, ["--data-dir", dataDir, "call", path, JSON.stringify(arg)], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "pipe"],
    });
    return JSON.parse(out) as T;
  } catch (err) {
    const stderr = (err as { stderr?: string }).stderr ?? "";
    throw new Error(`${path} failed: ${stderr || String(err)}`, { cause: err });
  }
}

describe("the totals preview against the backend", () => {
  it("gives the stored figure of every line and invoice", (ctx) => {
    if (!PROGRAM) {
      ctx.skip("LEDGORA_PROGRAM is not set: name the built ledgora program there to compare with the real backend");
    }
    const dataDir = mkdtempSync(join(tmpdir(), "ledgora-totals-"));
    try {
      const g = generator(SEED);
      const customer = run<Customer>(dataDir, "customers.Service.Create", {
        name: "Property Test Ltd",
        defaultCurrencyCode: "USD",
        paymentTermsDays: 30,
      });

      const mismatches: string[] = [];
      let halves = 0;
      let lineCount = 0;
      for (const bigLines of [0, 0, 6, 2]) {
        const lines = randomInvoiceLines(g, bigLines);
        for (const line of lines) expect(checkLine(line), JSON.stringify(line)).toEqual({});
        const input: InvoiceInput = {
          customerId: customer.id,
          issueDate: "2026-05-07",
          dueDate: "2026-06-06",
          currencyCode: "USD",
          status: "draft",
          notes: "",
          footerOverride: "",
          lines: lineInputs(lines),
          ...noEInvoiceData(),
        };
        const detail = run<InvoiceDetail>(dataDir, "invoices.Service.Create", input);
        const preview = invoiceTotals(lines);

        expect(detail.lines).toHaveLength(lines.length);
        detail.lines.forEach((stored, i) => {
          const mine = preview.lines[i];
          const pairs: [string, string, Decimal][] = [
            ["lineSubtotal", stored.lineSubtotal, mine.subtotal],
            ["lineTax", stored.lineTax, mine.tax],
            ["lineTotal", stored.lineTotal, mine.total],
          ];
          for (const [name, theirs, ours] of pairs) {
            if (!new Decimal(theirs).eq(ours)) {
              mismatches.push(
                `${detail.invoice.number} line ${i + 1} ${JSON.stringify(lines[i])}: ${name} ${theirs} ≠ ${ours.toFixed(2)}`,
              );
            }
          }
          const l = lines[i];
          const exactSubtotal = readDecimal(l.quantity)
            .times(readDecimal(l.unitPrice))
            .times(new Decimal(100).minus(readDecimal(l.discountPercent)))
            .div(100);
          if (onHalfCent(exactSubtotal)) halves++;
          if (onHalfCent(mine.subtotal.times(readDecimal(l.taxRatePercent)).div(100))) halves++;
        });
        lineCount += lines.length;

        const invoicePairs: [string, string, Decimal][] = [
          ["subtotal", detail.invoice.subtotal, preview.subtotal],
          ["taxTotal", detail.invoice.taxTotal, preview.tax],
          ["total", detail.invoice.total, preview.total],
        ];
        for (const [name, theirs, ours] of invoicePairs) {
          if (!new Decimal(theirs).eq(ours))
            mismatches.push(`${detail.invoice.number} ${name} ${theirs} ≠ ${ours.toFixed(2)}`);
        }
      }

      expect(mismatches, `seed ${SEED}`).toEqual([]);
      expect(lineCount).toBe(240);
      // The comparison only means something if rounding ties were exercised.
      expect(halves, `seed ${SEED}`).toBeGreaterThanOrEqual(40);
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
