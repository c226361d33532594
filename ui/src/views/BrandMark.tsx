/** The accent square with three white lines of decreasing length and opacity. */
export function BrandMark({ size }: { size: number }) {
  return (
    <span class="brand-mark" style={{ width: `${size}px`, height: `${size}px` }} aria-hidden="true">
      <span class="brand-mark__line" style={{ width: '62%', opacity: 1 }} />
      <span class="brand-mark__line" style={{ width: '46%', opacity: 0.8 }} />
      <span class="brand-mark__line" style={{ width: '30%', opacity: 0.6 }} />
    </span>
  );
}
