import { Sheet } from './Sheet';
import { SHORTCUTS } from './shortcuts';

/** The list of keyboard shortcuts, over the window until closed. */
export function ShortcutsHelp({ onClose }: { onClose: () => void }) {
  return (
    <Sheet headingId="shortcuts-heading" heading="Keyboard shortcuts" small onClose={onClose}>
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
    </Sheet>
  );
}
