// The page's only contact with the native window. Commands and shell requests
// go out through WebKit script message handlers, whose reply promise resolves
// with a JSON string; events come in through a global dispatcher that the
// native side calls with the event's name and its payload as a JS object.

export const BRIDGE_UNAVAILABLE = "Quillbay's window bridge is not available.";

type EventHandler = (payload: unknown) => void;

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

/** The part of `window` that the bridge uses; tests pass a plain object. */
export interface BridgeHost {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  __quillbayEvent?: (name: string, payload: unknown) => void;
}

export interface WindowBridge {
  invoke<T>(name: string, args?: object): Promise<T>;
  listen(event: string, handler: EventHandler): Promise<() => void>;
  pickFolder(): Promise<string | null>;
  startWindowDrag(): void;
  /** Tells the window frame the page's theme: "light", "dark" or "system". */
  setWindowTheme(theme: string): void;
  /** Opens the help in the desktop's help or web browser. */
  showHelp(): void;
  /** Shows the window's About dialog. */
  showAbout(): void;
}

/** The text of a rejected native call: the shell rejects with a string or an Error. */
function rejectionText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason !== null && typeof reason === 'object') {
    const message = (reason as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return String(reason);
}

function parseReply(reply: unknown): unknown {
  if (typeof reply !== 'string') return reply ?? null;
  try {
    return JSON.parse(reply) as unknown;
  } catch {
    throw 'The window returned a reply that could not be read.';
  }
}

export function createBridge(host: BridgeHost): WindowBridge {
  const handlers = new Map<string, Set<EventHandler>>();

  function messageHandler(name: string): MessageHandler | undefined {
    return host.webkit?.messageHandlers?.[name];
  }

  async function post(name: string, message: object): Promise<unknown> {
    const target = messageHandler(name);
    if (!target) throw BRIDGE_UNAVAILABLE;
    let reply: unknown;
    try {
      reply = await target.postMessage(message);
    } catch (reason) {
      throw rejectionText(reason);
    }
    return parseReply(reply);
  }

  /** A window request whose answer nobody waits for; one that fails changes nothing. */
  function notifyShell(message: object): void {
    const target = messageHandler('quillbayShell');
    if (!target) return;
    try {
      target.postMessage(message).catch(() => undefined);
    } catch {
      // The window stays as it is.
    }
  }

  function dispatch(name: string, payload: unknown): void {
    const subscribers = handlers.get(name);
    if (!subscribers) return;
    for (const handler of [...subscribers]) {
      try {
        handler(payload);
      } catch (error) {
        // One failing subscriber must not starve the others; report it
        // to the web view's console outside the dispatch loop.
        queueMicrotask(() => {
          throw error;
        });
      }
    }
  }

  return {
    invoke<T>(name: string, args?: object): Promise<T> {
      return post('quillbay', { cmd: name, args: args ?? {} }) as Promise<T>;
    },

    listen(event: string, handler: EventHandler): Promise<() => void> {
      if (host.__quillbayEvent !== dispatch) host.__quillbayEvent = dispatch;
      let subscribers = handlers.get(event);
      if (!subscribers) {
        subscribers = new Set();
        handlers.set(event, subscribers);
      }
      subscribers.add(handler);
      const added = subscribers;
      return Promise.resolve(() => {
        added.delete(handler);
      });
    },

    async pickFolder(): Promise<string | null> {
      const chosen = await post('quillbayShell', { action: 'pickFolder' });
      return typeof chosen === 'string' && chosen !== '' ? chosen : null;
    },

    startWindowDrag(): void {
      notifyShell({ action: 'startDrag' });
    },

    setWindowTheme(theme: string): void {
      notifyShell({ action: 'setTheme', theme });
    },

    showHelp(): void {
      notifyShell({ action: 'showHelp' });
    },

    showAbout(): void {
      notifyShell({ action: 'showAbout' });
    },
  };
}

const pageBridge = createBridge(globalThis as BridgeHost);

export const invoke: WindowBridge['invoke'] = (name, args) => pageBridge.invoke(name, args);
export const listen: WindowBridge['listen'] = (event, handler) => pageBridge.listen(event, handler);
export const pickFolder: WindowBridge['pickFolder'] = () => pageBridge.pickFolder();
export const startWindowDrag: WindowBridge['startWindowDrag'] = () => pageBridge.startWindowDrag();
export const setWindowTheme: WindowBridge['setWindowTheme'] = (theme) => pageBridge.setWindowTheme(theme);
export const showHelp: WindowBridge['showHelp'] = () => pageBridge.showHelp();
export const showAbout: WindowBridge['showAbout'] = () => pageBridge.showAbout();
