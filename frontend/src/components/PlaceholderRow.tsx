export interface PlaceholderRowProps {
  index: number;
  columns: number;
  height: number;
  testId: string;
}

/** A row whose page is still being read: the height of a real one, so nothing moves when it arrives. */
export function PlaceholderRow({ index, columns, height, testId }: PlaceholderRowProps) {
  return (
    <tr
      role="row"
      aria-rowindex={index + 2}
      aria-busy="true"
      data-testid={testId}
      data-index={index}
      style={{ height }}
    >
      {Array.from({ length: columns }, (_, i) => (
        <td key={i} role="cell" className="border-b border-line px-3 first:pl-4 last:pr-4">
          <span aria-hidden="true" className="block h-2.5 w-3/5 rounded-full bg-ink/[0.05]" />
        </td>
      ))}
    </tr>
  );
}
