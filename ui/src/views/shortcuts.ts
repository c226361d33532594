// The window's keyboard shortcuts, as one table the help lists and the
// frame's key handler reads.

export type ShortcutAction =
  'close' | 'scan' | 'cancelScan' | 'storage' | 'history' | 'settings' | 'selectAll' | 'reclaim' | 'shortcuts' | 'help';

export const SHORTCUTS: ReadonlyArray<{ keys: string; action: ShortcutAction; description: string }> = [
  { keys: 'Ctrl+R or F5', action: 'scan', description: 'Scan again' },
  { keys: 'Escape', action: 'cancelScan', description: 'Cancel the running scan' },
  { keys: 'Ctrl+1 / 2 / 3', action: 'storage', description: 'Show Storage, History or Settings' },
  {
    keys: 'Ctrl+A',
    action: 'selectAll',
    description: 'Select every safe item, except those you asked never to suggest',
  },
  { keys: 'Delete', action: 'reclaim', description: 'Move the selection to Trash (asks first)' },
  { keys: '↑ / ↓', action: 'storage', description: 'Move between the rows of a card' },
  { keys: 'Ctrl+?', action: 'shortcuts', description: 'Show these shortcuts' },
  { keys: 'F1', action: 'help', description: 'Open the help' },
  { keys: 'Ctrl+W or Ctrl+Q', action: 'close', description: 'Close Quillbay' },
];

/** The action of a key press, or nothing for a key the window leaves alone. */
export function shortcutFor(
  event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>,
): ShortcutAction | undefined {
  if (event.altKey) return undefined;
  const ctrl = event.ctrlKey || event.metaKey;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (ctrl) {
    switch (key) {
      case 'q':
      case 'w':
        return 'close';
      case 'r':
        return 'scan';
      case '1':
        return 'storage';
      case '2':
        return 'history';
      case '3':
        return 'settings';
      case 'a':
        return 'selectAll';
      case '?':
        return 'shortcuts';
      default:
        return undefined;
    }
  }
  switch (key) {
    case 'F5':
      return 'scan';
    case 'F1':
      return 'help';
    case 'Escape':
      return 'cancelScan';
    case 'Delete':
      return 'reclaim';
    default:
      return undefined;
  }
}

/** Keys typed into a text field or a list box belong to it, not to the window. */
export function isTypingTarget(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLElement &&
    (target.matches('input[type="text"], textarea, select') || target.isContentEditable)
  );
}
