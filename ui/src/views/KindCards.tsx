import { useMemo } from 'preact/hooks';
import type { ScanItem } from '../types';
import { CategoryCard } from './CategoryCard';
import { KIND_CARDS, kindCard } from './kinds';

/** Items of build-output and tool-cache kinds by kind, in card order, each largest first. */
export function groupByKind(items: readonly ScanItem[]): Map<string, ScanItem[]> {
  const groups = new Map<string, ScanItem[]>();
  for (const info of KIND_CARDS) groups.set(info.key, []);
  for (const item of items) {
    if ((item.category !== 'buildOutput' && item.category !== 'toolCache') || item.kind == null) continue;
    const members = groups.get(item.kind) ?? [];
    members.push(item);
    groups.set(item.kind, members);
  }
  // Array.prototype.sort is stable, which keeps ties in results order.
  for (const members of groups.values()) members.sort((a, b) => b.sizeBytes - a.sizeBytes);
  return groups;
}

/** One card per build-output or tool-cache kind that has items. */
export function KindCards({ items, total, now }: { items: readonly ScanItem[]; total: number; now: number }) {
  const groups = useMemo(() => groupByKind(items), [items]);
  return (
    <>
      {[...groups].map(([kind, members]) =>
        members.length > 0 ? (
          <CategoryCard
            key={kind}
            card={kindCard(kind, members[0]!.category)}
            items={members}
            total={total}
            now={now}
          />
        ) : null,
      )}
    </>
  );
}
