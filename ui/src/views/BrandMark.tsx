const LINES = [
  { length: 0.56, opacity: 1 },
  { length: 0.42, opacity: 0.8 },
  { length: 0.28, opacity: 0.6 },
];

/** The accent square with three white lines of decreasing length and opacity. */
export function BrandMark({ size }: { size: number }) {
  const unit = size / 22;
  return (
    <span
      class="brand-mark"
      style={{
        width: `${size}px`,
        height: `${size}px`,
        padding: `0 ${5 * unit}px`,
        gap: `${2.5 * unit}px`,
        borderRadius: `${6 * unit}px`,
      }}
      aria-hidden="true"
    >
      {LINES.map((line) => (
        <span
          class="brand-mark__line"
          style={{ width: `${line.length * size}px`, height: `${2 * unit}px`, opacity: line.opacity }}
        />
      ))}
    </span>
  );
}
