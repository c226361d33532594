import { useEffect, useRef } from 'preact/hooks';
import { trapTab } from './ConfirmSheet';
import { SHORTCUTS } from './shortcuts';

/** The list of keyboard shortcuts, over the window until closed. */
export function ShortcutsHelp({ onClose }: { onClose: () => void }) {
  const dialog = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const previousFocus = document.activeElement;
    dialog.current?.focus();
    return () => {
      if (previousFocus instanceof HTMLElement && previousFocus.isConnected) previousFocus.focus();
    };
  }, []);
  return (
    <div class="sheet-backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div
        class="sheet sheet--small"
        role="dialog"
        aria-modal="true"
        aria-labelledby="shortcuts-heading"
        tabIndex={-1}
        ref={dialog}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            event.stopPropagation();
            onClose();
          } else trapTab(event, event.currentTarget);
        }}
      >
        <h2 class="sheet__heading" id="shortcuts-heading">
          Keyboard shortcuts
        </h2>
        <dl class="shortcuts">
          {SHORTCUTS.map((shortcut) => (
            <div class="shortcuts__row" key={shortcut.keys}>
              <dt>
                <kbd>{shortcut.keys}</kbd>
              </dt>
              <dd>{shortcut.description}</dd>
            </div>
          ))}
        </dl>
        <footer class="sheet__footer">
          <span />
          <button type="button" class="button" onClick={onClose}>
            Close
          </button>
        </footer>
      </div>
    </div>
  );
}
