// An in-memory stand-in for the window bridge: commands answer from per-name
// handlers, events are emitted by the test.

import type { Bridge } from '../api';

type Handler = (args: Record<string, unknown>) => unknown;

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every pending promise chain run to its end. */
export function settled(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

export class FakeBridge implements Bridge {
  readonly calls: Array<{ name: string; args: Record<string, unknown> }> = [];
  readonly subscriptions = new Map<string, Set<(payload: unknown) => void>>();
  private readonly handlers = new Map<string, Handler>();
  pickFolderResult: () => Promise<string | null> = () => Promise.resolve(null);

  /** Answers `name` with the handler's value; a thrown or rejected value becomes the failure. */
  on(name: string, handler: Handler): this {
    this.handlers.set(name, handler);
    return this;
  }

  /** Answers `name` with each value in turn, repeating the last one. */
  sequence(name: string, ...answers: Array<{ ok: unknown } | { fail: unknown }>): this {
    let index = 0;
    return this.on(name, () => {
      const answer = answers[Math.min(index, answers.length - 1)]!;
      index += 1;
      if ('fail' in answer) throw answer.fail;
      return answer.ok;
    });
  }

  callsOf(name: string): Array<Record<string, unknown>> {
    return this.calls.filter((call) => call.name === name).map((call) => call.args);
  }

  invoke<T>(name: string, args?: object): Promise<T> {
    const record = { ...(args ?? {}) } as Record<string, unknown>;
    this.calls.push({ name, args: record });
    const handler = this.handlers.get(name);
    if (!handler) return Promise.reject(`no answer for ${name}`);
    return new Promise<T>((resolve, reject) => {
      try {
        Promise.resolve(handler(record)).then((value) => resolve(value as T), reject);
      } catch (failure) {
        reject(failure);
      }
    });
  }

  listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    let set = this.subscriptions.get(event);
    if (!set) {
      set = new Set();
      this.subscriptions.set(event, set);
    }
    set.add(handler);
    const owner = set;
    return Promise.resolve(() => {
      owner.delete(handler);
    });
  }

  pickFolder(): Promise<string | null> {
    return this.pickFolderResult();
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.subscriptions.get(event) ?? [])]) handler(payload);
  }

  subscriberCount(event: string): number {
    return this.subscriptions.get(event)?.size ?? 0;
  }
}
