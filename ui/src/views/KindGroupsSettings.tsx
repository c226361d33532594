import { CacheFolderList, useCachePlaces } from './CachePlaces';
import { usePageState, useStore } from './context';
import { KIND_GROUPS } from './kinds';

/**
 * "What to look for": a check box per toolchain group, all on by default, with
 * the tool cache folders each looks at. The one place to turn a group off.
 */
export function KindGroupsSettings() {
  const store = useStore();
  const { settings } = usePageState();
  const places = useCachePlaces() ?? [];
  const off = new Set(settings?.preferences.disabledKindGroups ?? []);
  return (
    <section class="panel settings-panel">
      <h2 class="panel__heading">What to look for</h2>
      <p>
        Besides node_modules and Xcode folders, Quillbay looks for these build outputs inside your project folders and
        at these tools' caches in the folders listed under each. It only looks: nothing is moved unless you select it
        and confirm. Turn a group off to stop looking for it; changes apply to the next scan.
      </p>
      <ul class="kind-groups">
        {KIND_GROUPS.map((group) => {
          const folders = places.filter((place) => place.group === group.id);
          return (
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
              {folders.length > 0 && <CacheFolderList places={folders} class="kind-groups__places" />}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
