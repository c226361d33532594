import { act, cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { quietBridge, renderPage } from '../test/render';
import { settings } from '../test/fixtures';
import { usePageState } from './context';
import { Frame } from './Frame';
import { useTheme } from './useTheme';

afterEach(() => {
  cleanup();
  document.documentElement.removeAttribute('data-theme');
});

/** Re-renders at every change of the page state, as the frame does. */
function ThemeProbe() {
  useTheme(usePageState().settings?.preferences.theme);
  return null;
}

describe('theme', () => {
  it.each([
    ['dark', 'dark', 'dark'],
    ['light', 'light', 'light'],
    ['system', null, 'system'],
    ['purple', null, 'system'],
  ])('applies the stored theme %s to the document root and the window frame', (theme, attribute, frame) => {
    document.documentElement.setAttribute('data-theme', 'light');
    const { shell } = renderPage(<Frame />, { initial: { settings: settings({ preferences: { theme } }) } });
    expect(document.documentElement.getAttribute('data-theme')).toBe(attribute);
    expect(shell.setWindowTheme).toHaveBeenLastCalledWith(frame);
  });

  it('follows a change of theme, the window frame too', () => {
    const bridge = quietBridge().on('set_preferences', () => null);
    const { shell } = renderPage(<Frame />, { bridge, initial: { settings: settings() } });
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    fireEvent.click(screen.getByRole('radio', { name: 'Dark' }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(shell.setWindowTheme).toHaveBeenLastCalledWith('dark');
    fireEvent.click(screen.getByRole('radio', { name: 'System' }));
    expect(shell.setWindowTheme).toHaveBeenLastCalledWith('system');
  });

  it('tells the window once per change of theme, not at every render', async () => {
    const bridge = quietBridge().on('set_preferences', () => null);
    const { shell, store } = renderPage(<ThemeProbe />, { bridge, initial: { settings: settings() } });
    expect(shell.setWindowTheme).toHaveBeenCalledTimes(1);
    await act(() => store.addToSelection(['a']));
    expect(shell.setWindowTheme).toHaveBeenCalledTimes(1);
    await act(() => store.setTheme('dark'));
    await act(() => store.setTheme('system'));
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
    expect(vi.mocked(shell.setWindowTheme).mock.calls).toEqual([['system'], ['dark'], ['system']]);
  });
});
