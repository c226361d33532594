import type { ComponentChildren } from 'preact';
import { formatBytes, formatCount } from '../format';
import type { DockerUsage } from '../types';
import { useWords } from './context';
import { sumSizes } from './selectors';

function DockerHeader({ subtitle, children }: { subtitle: string; children?: ComponentChildren }) {
  return (
    <header class="card__header">
      <span class="checkbox-space" aria-hidden="true" />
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

/** Docker's own report of its storage; nothing here can be selected. */
export function DockerCard({ docker }: { docker: DockerUsage }) {
  const words = useWords();
  if (!docker.installed) return <DimmedCard subtitle={words.dockerNotInstalled} badge={false} />;
  if (!docker.running) {
    const subtitle = docker.error != null && docker.error !== '' ? docker.error : words.dockerNotRunning;
    return <DimmedCard subtitle={subtitle} badge />;
  }
  if (docker.categories.length === 0) return null;
  return (
    <section class="card" aria-label="Docker">
      <DockerHeader subtitle="As reported by Docker itself — cleanup is coming in a later release">
        <Badge />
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
    </section>
  );
}
