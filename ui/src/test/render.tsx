import { render } from '@testing-library/preact';
import type { ComponentChild } from 'preact';
import { vi } from 'vitest';
import { createApi } from '../api';
import type { PlatformWords } from '../platform';
import { createStore, type PageState } from '../state/store';
import { AppContext } from '../views/context';
import { FakeBridge } from './fakeBridge';

/** A bridge whose Docker queries answer "running, nothing to report", so no Docker card shows by default. */
export function quietBridge(): FakeBridge {
  return new FakeBridge()
    .on('get_docker_usage', () => ({ installed: true, running: true, categories: [] }))
    .on('get_docker_items', () => ({ installed: true, running: true, items: [] }));
}

export interface PageOptions {
  initial?: Partial<PageState>;
  bridge?: FakeBridge;
  /** The desktop's words; the build's own when absent. */
  words?: PlatformWords;
}

/** Renders `ui` with a real store over a fake bridge; frames flush at once. */
export function renderPage(ui: ComponentChild, options: PageOptions = {}) {
  const bridge = options.bridge ?? quietBridge();
  const store = createStore(createApi(bridge), {
    initial: options.initial,
    scheduleFrame: (flush) => {
      const timer = setTimeout(flush, 0);
      return () => clearTimeout(timer);
    },
  });
  const shell = { startWindowDrag: vi.fn(), setWindowTheme: vi.fn(), showHelp: vi.fn(), showAbout: vi.fn() };
  const services = options.words ? { store, shell, words: options.words } : { store, shell };
  const view = render(<AppContext.Provider value={services}>{ui}</AppContext.Provider>);
  return { ...view, store, bridge, shell };
}
