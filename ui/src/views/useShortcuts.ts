// The window's keyboard shortcuts: a key press becomes an action of the
// shortcut table, run against the store, the shell and the frame's views.

import { useEffect, useRef } from 'preact/hooks';
import { useServices, type ViewName } from './context';
import { sheetIsOpen } from './Sheet';
import { isTypingTarget, shortcutFor, type ShortcutAction } from './shortcuts';

/** What the frame owns that shortcuts reach. */
export interface ShortcutTargets {
  navigate(view: ViewName): void;
  /** Opens the confirmation sheet; false when nothing is chosen to reclaim. */
  openReclaimSheet(): boolean;
  openShortcutsHelp(): void;
}

/**
 * Listens for the window's shortcuts, except while a sheet is over the
 * window (it takes the keys itself, whoever opened it). A key whose action
 * does nothing now (Escape with no scan running) keeps its default
 * behaviour.
 */
export function useShortcuts(targets: ShortcutTargets): void {
  const { store, shell } = useServices();

  const run = (action: ShortcutAction): boolean => {
    switch (action) {
      case 'close':
        window.close();
        return true;
      case 'scan':
        if (!store.getState().scanning) {
          void store.startScan();
          targets.navigate('storage');
        }
        return true;
      case 'cancelScan':
        if (!store.getState().scanning) return false;
        void store.cancelScan();
        return true;
      case 'storage':
      case 'history':
      case 'settings':
        targets.navigate(action);
        return true;
      case 'selectAll':
        store.selectAllSuggested();
        targets.navigate('storage');
        return true;
      case 'reclaim':
        return targets.openReclaimSheet();
      case 'shortcuts':
        targets.openShortcutsHelp();
        return true;
      case 'help':
        shell.showHelp();
        return true;
    }
  };
  // The listener stays put while the frame re-renders; it runs the latest targets.
  const latest = useRef(run);
  latest.current = run;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isTypingTarget(event.target) || sheetIsOpen()) return;
      const action = shortcutFor(event);
      if (action && latest.current(action)) event.preventDefault();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);
}
