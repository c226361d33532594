import { usePageState, useStore } from './context';
import { KIND_GROUPS } from './kinds';

/** "What to look for": a check box per toolchain group, all on by default. */
export function KindGroupsSettings() {
  const store = useStore();
  const { settings } = usePageState();
  const off = new Set(settings?.preferences.disabledKindGroups ?? []);
  return (
    <section class="panel settings-panel">
      <h2 class="panel__heading">What to look for</h2>
      <p>
        Besides node_modules and Xcode folders, Quillbay looks for these build outputs inside your project folders and
        for these tools' caches in your home folder. Changes apply to the next scan.
      </p>
      <ul class="kind-groups">
        {KIND_GROUPS.map((group) => (
          <li key={group.id}>
            <label class="kind-groups__choice">
              <input
                type="checkbox"
                class="checkbox"
                checked={!off.has(group.id)}
                onChange={(event) => void store.setKindGroupEnabled(group.id, event.currentTarget.checked)}
              />
              {group.label}
            </label>
          </li>
        ))}
      </ul>
    </section>
  );
}
