import { render } from 'preact';
import { createApi } from './api';
import { invoke, listen, pickFolder, setWindowTheme, showAbout, showHelp, startWindowDrag } from './bridge';
import { createStore } from './state/store';
import { AppContext } from './views/context';
import { Frame } from './views/Frame';
import './styles.css';

const store = createStore(createApi({ invoke, listen, pickFolder }));
const shell = { startWindowDrag, setWindowTheme, showHelp, showAbout };

const root = document.getElementById('root');
if (root) {
  render(
    <AppContext.Provider value={{ store, shell }}>
      <Frame />
    </AppContext.Provider>,
    root,
  );
  // Start-up marks, read by scripts/measure-startup.sh: the first frame the
  // page draws, and the first answer from the application on screen.
  requestAnimationFrame(() => performance.mark('quillbay-first-frame'));
  const stopWatching = store.subscribe(() => {
    if (!store.getState().settings) return;
    performance.mark('quillbay-first-answer');
    stopWatching();
  });
  void store.start().then(() => store.scanOnOpen());
  window.addEventListener('pagehide', () => store.stop(), { once: true });
}
