// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { BackendError, installBridge, type Answers } from "../test/fakeBridge";
import { BridgeError, call, customers, updates } from "./bridge";
import { errorKind, errorParts } from "./errors";

function rejectWith(text: string) {
  window.webkit = { messageHandlers: { bridge: { postMessage: () => Promise.reject(new Error(text)) } } };
}

async function refusalOf(reply: Promise<unknown>): Promise<BridgeError> {
  const err = await reply.then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(err).toBeInstanceOf(BridgeError);
  return err as BridgeError;
}

describe("refusals from the backend", () => {
  it.each([
    ["notFound", "customer 9 not found"],
    ["conflict", "customer code C-1 is already used — pick another code"],
    ["invalid", "customers.Service.Delete: argument 1: expected a whole number"],
    ["deadline", "the mail server did not answer in time"],
    ["other", "begin tx: database is locked"],
  ] as const)("keep the kind %s beside the words", async (kind, message) => {
    installBridge({
      "customers.Service.Delete": () => {
        throw new BackendError(message, kind);
      },
    });
    const err = await refusalOf(customers.Delete(9));
    expect([err.kind, err.message]).toEqual([kind, message]);
    expect(errorKind(err)).toBe(kind);
  });

  it("still split into a title and a remedy", async () => {
    rejectWith(JSON.stringify({ kind: "conflict", message: "customer code C-1 is already used — pick another code" }));
    expect(errorParts(await refusalOf(call("customers.Service.Delete", 1)))).toEqual({
      title: "Customer code C-1 is already used",
      description: "Pick another code",
    });
  });

  it.each([
    [
      "words that are not JSON",
      "the bridge answers only Ledgora's own page",
      "the bridge answers only Ledgora's own page",
    ],
    ["JSON without a message", '{"kind":"notFound"}', '{"kind":"notFound"}'],
    ["JSON that is not an object", "42", "42"],
    ["a kind this page does not know", '{"kind":"exploded","message":"it broke"}', "it broke"],
  ])("read %s as kind other", async (_name, text, message) => {
    rejectWith(text);
    const err = await refusalOf(call("main.App.GetAppInfo"));
    expect([err.kind, err.message]).toEqual(["other", message]);
  });

  it("tell an unknown operation as not found", async () => {
    installBridge({});
    // A path the table does not have, as a page built against older files would send.
    const err = await refusalOf(call("main.App.NoSuchThing" as "main.App.Quit"));
    expect([err.kind, err.message]).toEqual(["notFound", "unknown operation main.App.NoSuchThing"]);
  });

  it("are kind other when not from the bridge", () => {
    expect(errorKind(new Error("boom"))).toBe("other");
    expect(errorKind("text")).toBe("other");
  });
});

describe("test fakes", () => {
  it("are held to the contract by the type check, as nothing at run time would catch them", async () => {
    const wrong: Answers[] = [
      // @ts-expect-error an update status missing most of its fields
      { "updates.Service.Check": () => ({ updateAvailable: false }) },
      // @ts-expect-error an argument of another type than the backend sends
      { "customers.Service.Get": (id: string) => ({ id }) },
      // @ts-expect-error a path the backend does not have
      { "customers.Service.Archive": () => undefined },
    ];
    installBridge(wrong[0]);
    expect(await updates.Check()).toEqual({ updateAvailable: false });
  });
});
