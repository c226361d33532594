import type { ComponentChildren } from 'preact';
import { countOf, formatBytes, formatCount } from '../format';
import type { DockerItems, DockerUsage } from '../types';
import { CardCheckbox, ItemRow } from './CategoryCard';
import { useWords } from './context';
import { sumSizes } from './selectors';

/** Removing Docker items deletes them: the words every offer to remove them carries. */
export const DOCKER_DELETE_NOTE = 'Removed Docker items are deleted for good — they do not go to Trash';

function DockerHeader({
  subtitle,
  checkbox,
  children,
}: {
  subtitle: string;
  checkbox?: ComponentChildren;
  children?: ComponentChildren;
}) {
  return (
    <header class="card__header">
      {checkbox ?? <span class="checkbox-space" aria-hidden="true" />}
      <div class="card__heading">
        <div class="card__title">Docker</div>
        <div class="card__subtitle">{subtitle}</div>
      </div>
      {children}
    </header>
  );
}

function Badge() {
  return <span class="badge">Informational</span>;
}

function DimmedCard({ subtitle, badge }: { subtitle: string; badge: boolean }) {
  return (
    <section class="card card--dimmed" aria-label="Docker">
      <DockerHeader subtitle={subtitle}>{badge && <Badge />}</DockerHeader>
    </section>
  );
}

/**
 * Docker's own report of its storage as the card's header, and below it
 * Docker's objects, chosen one by one like any item. Nothing is offered
 * when Docker is missing, stopped or refuses this user.
 */
export function DockerCard({ docker, items, now }: { docker: DockerUsage; items?: DockerItems; now: number }) {
  const words = useWords();
  if (!docker.installed) return <DimmedCard subtitle={words.dockerNotInstalled} badge={false} />;
  if (!docker.running) {
    // The list's own message is the clearer one (it tells a refused socket apart).
    const message = items?.error ?? docker.error;
    const subtitle = message != null && message !== '' ? message : words.dockerNotRunning;
    return <DimmedCard subtitle={subtitle} badge />;
  }
  const listed = items?.running === true ? items.items : [];
  if (docker.categories.length === 0 && listed.length === 0) return null;
  // Volumes hold data nothing can make again: the card's box never takes them.
  const eligible = listed.filter((item) => item.eligible && item.safety !== 'highRisk');
  const subtitle =
    listed.length > 0
      ? `As reported by Docker itself · ${countOf(listed.length, 'item', 'items')}`
      : 'As reported by Docker itself';
  return (
    <section class="card" aria-label="Docker">
      <DockerHeader
        subtitle={subtitle}
        checkbox={eligible.length > 0 ? <CardCheckbox title="Docker" eligible={eligible} /> : undefined}
      >
        {listed.length === 0 && <Badge />}
        <div class="card__bytes">{formatBytes(sumSizes(docker.categories))}</div>
      </DockerHeader>
      <ul class="card__rows">
        {docker.categories.map((category, index) => (
          <li class="docker-row" key={`${index}:${category.label}`}>
            <span class="docker-row__label">{category.label}</span>
            <span class="docker-row__counts">
              {`${formatCount(category.totalCount)} total`}
              {category.activeCount > 0 && ` · ${formatCount(category.activeCount)} in use`}
            </span>
            <span class="docker-row__reclaimable">{`${formatBytes(category.reclaimableBytes)} reclaimable`}</span>
            <span class="docker-row__bytes">{formatBytes(category.sizeBytes)}</span>
          </li>
        ))}
      </ul>
      {listed.length > 0 && (
        <>
          <p class="card__note">{DOCKER_DELETE_NOTE}</p>
          <ul class="card__rows" aria-label="Docker items">
            {listed.map((item) => (
              <ItemRow key={item.id} item={item} now={now} />
            ))}
          </ul>
        </>
      )}
    </section>
  );
}
