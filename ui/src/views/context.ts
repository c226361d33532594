import { createContext } from 'preact';
import { useContext, useEffect, useState } from 'preact/hooks';
import { shortenHome } from '../format';
import { buildPlatform, platformWords, type PlatformWords } from '../platform';
import type { PageState, PageStore } from '../state/store';

/** Window services that are not commands; kept apart from the store so views never see the bridge. */
export interface Shell {
  startWindowDrag(): void;
  setWindowTheme(theme: string): void;
  showHelp(): void;
  showAbout(): void;
}

export interface AppServices {
  store: PageStore;
  shell: Shell;
  /** The desktop's words; the build's own platform when absent. */
  words?: PlatformWords;
}

const BUILD_WORDS = platformWords(buildPlatform());

export const AppContext = createContext<AppServices | null>(null);

export function useServices(): AppServices {
  const services = useContext(AppContext);
  if (!services) throw new Error('Views must be rendered inside AppContext.');
  return services;
}

export function useStore(): PageStore {
  return useServices().store;
}

/** The current page state; the component re-renders whenever the store notifies. */
export function usePageState(): PageState {
  const store = useStore();
  const snapshot = store.getState();
  const [, setVersion] = useState(0);
  useEffect(() => {
    const changed = () => setVersion((v) => v + 1);
    const unsubscribe = store.subscribe(changed);
    // The state may have moved between rendering and subscribing.
    if (store.getState() !== snapshot) changed();
    return unsubscribe;
    // `snapshot` is what this render showed, compared once at subscription;
    // later snapshots must not resubscribe.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store]);
  return snapshot;
}

/**
 * What `read` gives of the page state; the component re-renders only when
 * that changes (compared with ===). `read` may depend on `key` and nothing
 * else, so only a new store or key starts a new subscription.
 */
function useStoreValue<T>(read: (state: PageState) => T, key?: unknown): T {
  const store = useStore();
  const value = read(store.getState());
  const [, setVersion] = useState(0);
  useEffect(() => {
    let shown = value;
    const changed = () => {
      const now = read(store.getState());
      if (now === shown) return;
      shown = now;
      setVersion((v) => v + 1);
    };
    const unsubscribe = store.subscribe(changed);
    // The state may have moved between rendering and subscribing.
    changed();
    return unsubscribe;
    // `value` is the subscription's starting point and `read` follows `key`:
    // neither may resubscribe.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, key]);
  return value;
}

/** Whether item `id` is selected; the component re-renders only when that changes. */
export function useSelected(id: string): boolean {
  return useStoreValue((state) => state.selection.has(id), id);
}

export type ViewName = 'storage' | 'history' | 'settings';
export type Navigate = (view: ViewName) => void;

export function useWords(): PlatformWords {
  return useServices().words ?? BUILD_WORDS;
}

/** Home shortening against the reported home folder; re-renders only when that folder changes. */
export function useShortenHome(): (path: string) => string {
  const home = useStoreValue((state) => state.settings?.homeFolder);
  return (path) => shortenHome(path, home);
}
