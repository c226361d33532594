import { useEffect } from 'preact/hooks';
import type { CachePlace } from '../types';
import { usePageState, useShortenHome, useStore } from './context';

/** The tool cache folders scans look at, asked for once when a view first shows them; absent until known. */
export function useCachePlaces(): readonly CachePlace[] | undefined {
  const store = useStore();
  const { cachePlaces } = usePageState();
  useEffect(() => void store.loadCachePlaces(), [store]);
  return cachePlaces;
}

/** The folders as the user knows them (home shortened to ~), joined into one line. */
export function CacheFolderList({ places, class: className }: { places: readonly CachePlace[]; class: string }) {
  const shorten = useShortenHome();
  return (
    <span class={className}>
      {places.map((place, index) => (
        <span key={place.path}>
          {index > 0 && ', '}
          <code title={place.path}>{shorten(place.path)}</code>
        </span>
      ))}
    </span>
  );
}
