// The stored theme on the page and on the window's own frame.

import { useEffect } from 'preact/hooks';
import { useServices } from './context';

/** "light" or "dark" as chosen; anything else follows the system. */
function pinnedTheme(theme: string | undefined): 'light' | 'dark' | undefined {
  return theme === 'light' || theme === 'dark' ? theme : undefined;
}

/**
 * Pins the page's colour scheme to `theme` through the root's data-theme
 * (removed to follow the system), and tells the window so its title bar's
 * buttons stay readable over the page.
 */
export function useTheme(theme: string | undefined): void {
  const { shell } = useServices();
  useEffect(() => {
    const pinned = pinnedTheme(theme);
    const root = document.documentElement;
    if (pinned) root.setAttribute('data-theme', pinned);
    else root.removeAttribute('data-theme');
    shell.setWindowTheme(pinned ?? 'system');
  }, [theme, shell]);
}
