import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * Keeps Tab and Shift+Tab inside `container`, wrapping at either end. The
 * key is also known by its code: WebKitGTK can name Shift+Tab's key
 * "Unidentified" (the keyboard sends ISO_Left_Tab).
 */
export function trapTab(event: KeyboardEvent, container: HTMLElement): void {
  if (event.key !== 'Tab' && event.code !== 'Tab') return;
  const focusable = [...container.querySelectorAll<HTMLElement>(FOCUSABLE)];
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  if (!first || !last) {
    event.preventDefault();
    return;
  }
  const active = document.activeElement;
  const inside = active instanceof Node && container.contains(active) && active !== container;
  if (event.shiftKey && (!inside || active === first)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (!inside || active === last)) {
    event.preventDefault();
    first.focus();
  }
}

/** Whether a sheet is over the window: it has the keys, not the window. */
export function sheetIsOpen(): boolean {
  return document.querySelector('.sheet[aria-modal="true"]') !== null;
}

interface SheetProps {
  headingId: string;
  heading: ComponentChildren;
  /** "alertdialog" for a sheet that warns of what cannot be undone. */
  role?: 'dialog' | 'alertdialog';
  small?: boolean;
  /** While busy, neither Escape nor a click beside the sheet closes it. */
  busy?: boolean;
  onClose: () => void;
  children: ComponentChildren;
}

/**
 * A modal sheet over the window, labelled by its heading. It takes the
 * focus and keeps Tab inside, closes on Escape or a click beside it, and
 * gives the focus back to where it was when it closes.
 */
export function Sheet({
  headingId,
  heading,
  role = 'dialog',
  small = false,
  busy = false,
  onClose,
  children,
}: SheetProps) {
  const dialog = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const previousFocus = document.activeElement;
    dialog.current?.focus();
    return () => {
      if (previousFocus instanceof HTMLElement && previousFocus.isConnected) previousFocus.focus();
    };
  }, []);

  useEffect(() => {
    if (busy) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        onClose();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [busy, onClose]);

  return (
    <div
      class="sheet-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget && !busy) onClose();
      }}
    >
      <div
        class={small ? 'sheet sheet--small' : 'sheet'}
        role={role}
        aria-modal="true"
        aria-labelledby={headingId}
        tabIndex={-1}
        ref={dialog}
        onKeyDown={(event) => trapTab(event, event.currentTarget)}
      >
        <h2 class="sheet__heading" id={headingId}>
          {heading}
        </h2>
        {children}
      </div>
    </div>
  );
}
