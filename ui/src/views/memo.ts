import { Component, h, type ComponentChild, type FunctionComponent } from 'preact';

function sameProps(a: object, b: object): boolean {
  const keysA = Object.keys(a) as Array<keyof typeof a>;
  if (keysA.length !== Object.keys(b).length) return false;
  return keysA.every((key) => Object.is(a[key], b[key]));
}

/**
 * A component that renders `render` again only when one of its props is a
 * different value (its own hooks' state still renders it). Preact's own
 * memo lives in preact/compat, which would double the page's script.
 */
export function memo<P extends object>(render: FunctionComponent<P>) {
  return class Memoized extends Component<P> {
    override shouldComponentUpdate(next: P): boolean {
      return !sameProps(this.props, next);
    }

    override render(props: P): ComponentChild {
      return h(render, props);
    }
  };
}
