import { createContext } from 'preact';
import { useContext, useEffect, useState } from 'preact/hooks';
import { shortenHome } from '../format';
import { buildPlatform, platformWords, type PlatformWords } from '../platform';
import type { PageState, PageStore } from '../state/store';

/** Window services that are not commands; kept apart from the store so views never see the bridge. */
export interface Shell {
  startWindowDrag(): void;
  setWindowTheme(theme: string): void;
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

/** Whether item `id` is selected; the component re-renders only when that changes. */
export function useSelected(id: string): boolean {
  const store = useStore();
  const selected = store.getState().selection.has(id);
  const [, setVersion] = useState(0);
  useEffect(() => {
    let shown = selected;
    const changed = () => {
      const now = store.getState().selection.has(id);
      if (now === shown) return;
      shown = now;
      setVersion((v) => v + 1);
    };
    const unsubscribe = store.subscribe(changed);
    // The selection may have moved between rendering and subscribing.
    changed();
    return unsubscribe;
    // Only a new store or item starts a new subscription; `selected` is its starting point.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, id]);
  return selected;
}

export type ViewName = 'storage' | 'history' | 'settings';
export type Navigate = (view: ViewName) => void;

export function useWords(): PlatformWords {
  return useServices().words ?? BUILD_WORDS;
}

/** Home shortening against the reported home folder; re-renders only when that folder changes. */
export function useShortenHome(): (path: string) => string {
  const store = useStore();
  const home = store.getState().settings?.homeFolder;
  const [, setVersion] = useState(0);
  useEffect(() => {
    let shown = home;
    const changed = () => {
      const now = store.getState().settings?.homeFolder;
      if (now === shown) return;
      shown = now;
      setVersion((v) => v + 1);
    };
    const unsubscribe = store.subscribe(changed);
    changed();
    return unsubscribe;
    // Only a new store starts a new subscription; `home` is its starting point.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store]);
  return (path) => shortenHome(path, home);
}
