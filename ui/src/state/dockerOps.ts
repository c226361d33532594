// Docker's report and its objects as items, asked for together.

import type { Api } from '../api';
import { settle, type StateCell } from './pageState';

export interface DockerOperations {
  refreshDocker(): Promise<void>;
}

export interface DockerPart {
  operations: DockerOperations;
  /** Reads the report and the items again; a failure keeps what the page has. */
  refreshQuietly(): Promise<void>;
}

export function createDocker(cell: StateCell, api: Api): DockerPart {
  return {
    operations: {
      async refreshDocker() {
        const [usage, items] = await Promise.allSettled([api.getDockerUsage(), api.getDockerItems()]);
        if (usage.status === 'fulfilled') cell.set({ docker: usage.value });
        if (items.status === 'fulfilled') {
          // An object that went away cannot stay selected.
          const present = new Set(items.value.items.map((item) => item.id));
          const gone = new Set(
            (cell.get().dockerItems?.items ?? []).map((item) => item.id).filter((id) => !present.has(id)),
          );
          cell.set({ dockerItems: items.value });
          if (gone.size > 0) cell.set({ selection: new Set([...cell.get().selection].filter((id) => !gone.has(id))) });
        }
        if (usage.status === 'rejected') cell.fail(usage.reason);
        else if (items.status === 'rejected') cell.fail(items.reason);
      },
    },

    async refreshQuietly() {
      const [usage, items] = await Promise.all([
        settle(() => api.getDockerUsage()),
        settle(() => api.getDockerItems()),
      ]);
      if (usage) cell.set({ docker: usage });
      if (items) cell.set({ dockerItems: items });
    },
  };
}
