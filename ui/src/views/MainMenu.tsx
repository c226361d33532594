import { useEffect, useRef, useState } from 'preact/hooks';

export interface MainMenuEntry {
  label: string;
  /** The key that does the same, shown beside the label. */
  keys?: string;
  onChoose: () => void;
}

/**
 * The window's main menu: a button that opens a short list of entries.
 * Arrow keys move between the entries, Escape or a click elsewhere closes it,
 * and choosing one closes it before acting.
 */
export function MainMenu({ entries }: { entries: readonly MainMenuEntry[] }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return undefined;
    root.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const closeOutside = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', closeOutside);
    return () => document.removeEventListener('mousedown', closeOutside);
  }, [open]);

  const close = () => {
    setOpen(false);
    button.current?.focus();
  };

  const onMenuKey = (event: KeyboardEvent) => {
    const items = [...(root.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const moveTo = (index: number) => items[(index + items.length) % items.length]?.focus();
    switch (event.key) {
      case 'Escape':
      case 'Tab':
        close();
        break;
      case 'ArrowDown':
        moveTo(at + 1);
        break;
      case 'ArrowUp':
        moveTo(at - 1);
        break;
      case 'Home':
        moveTo(0);
        break;
      case 'End':
        moveTo(items.length - 1);
        break;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
  };

  return (
    <div class="main-menu" ref={root}>
      <button
        type="button"
        ref={button}
        class="icon-button"
        aria-label="Main menu"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((shown) => !shown)}
      >
        <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
          <path d="M2 4h12M2 8h12M2 12h12" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" />
        </svg>
      </button>
      {open && (
        <div class="main-menu__list" role="menu" aria-label="Main menu" onKeyDown={onMenuKey}>
          {entries.map((entry) => (
            <button
              type="button"
              role="menuitem"
              tabIndex={-1}
              class="main-menu__item"
              key={entry.label}
              onClick={() => {
                close();
                entry.onChoose();
              }}
            >
              <span>{entry.label}</span>
              {entry.keys && <kbd class="main-menu__keys">{entry.keys}</kbd>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
