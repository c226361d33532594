import { countOf } from '../format';
import type { ScanCategory, ScanItem } from '../types';
import registry from '../generated/kinds.json';
import type { CategoryCardInfo } from './selectors';

/** A group of kinds the user can turn off under "What to look for". */
export interface KindGroup {
  id: string;
  label: string;
}

/** The core's kind table, as get_kinds answers (scripts/page-kinds.sh writes it; a test keeps it current). */
export const KIND_GROUPS: readonly KindGroup[] = registry.groups;

function card(kind: string, category: ScanCategory, title: string, subtitle: string, kept = false): CategoryCardInfo {
  return { key: kind, category, title, subtitle, kept };
}

function registryCard(kind: (typeof registry.kinds)[number]): CategoryCardInfo {
  return card(kind.kind, kind.category as ScanCategory, kind.title, kind.subtitle, !kind.movable);
}

/** The categories of the first kinds, one card each, in the order the cards are shown. */
const CATEGORY_CARD_ORDER: readonly ScanCategory[] = ['xcodeDerivedData', 'nodeModules', 'xcodeArchives'];

/** One card per category of the first kinds (a kind never moved is "kept"), in the order the cards are shown. */
export const CATEGORY_CARDS: readonly CategoryCardInfo[] = CATEGORY_CARD_ORDER.flatMap((category) =>
  registry.kinds.filter((kind) => kind.category === category).map(registryCard),
);

/** One card per build-output and tool-cache kind, in the order the cards are shown. */
export const KIND_CARDS: readonly CategoryCardInfo[] = registry.kinds
  .filter((kind) => kind.category === 'buildOutput' || kind.category === 'toolCache')
  .map(registryCard);

/** The card of an item of a new kind; a kind this page does not know gets a card titled by the kind. */
export function kindCard(kind: string, category: ScanCategory): CategoryCardInfo {
  return KIND_CARDS.find((info) => info.key === kind) ?? card(kind, category, kind, '');
}

/** The last component of a path: which folder a build output is ("target", ".venv"). */
export function folderName(path: string): string {
  const parts = path.split('/').filter((part) => part.length > 0);
  return parts[parts.length - 1] ?? path;
}

/** What an item of several folders moves: "3 __pycache__ folders"; null for an item that is one folder. */
export function gatheredFolders(item: ScanItem): string | null {
  const first = item.parts?.[0];
  if (!first) return null;
  const name = folderName(first.path);
  return countOf(item.parts?.length ?? 0, `${name} folder`, `${name} folders`);
}
